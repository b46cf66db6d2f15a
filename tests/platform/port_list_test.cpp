/*
 * Checks which serial ports are listed from a sysfs tree, how they are described and sorted, and
 * what is reported when the tree can't be read. Before each listing test a fake tree is built, and
 * its root is passed to ListSerialPorts in place of the real one. The extra ports come from an
 * environment variable, which belongs to the whole process, so it is cleared before and after each
 * of these tests. The number at the end of a port name is tested without a tree.
 */
#include "platform/port_list.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/unprivileged.h"

namespace xdsl {
namespace {

namespace fs = std::filesystem;

// A small sysfs tree in a temporary folder, shaped as the kernel lays it out: tty entries in
// class/tty whose `device` links point into devices/, and bus devices with `subsystem` links.
class PortListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's tree. A
        // folder left by an earlier process with the same id is removed first, since creating a
        // link that exists would throw.
        m_root = fs::temp_directory_path() / ("xdsltm-sysfs-" + std::to_string(getpid()));
        fs::remove_all(m_root);
        Device("platform/serial8250", "platform");
        Device("platform/serial8250/serial8250:0", "serial-base");
        Device("platform/serial8250/serial8250:0/serial8250:0.3", "serial-base");
        Device("pnp0/00:01", "pnp");
        Device("pnp0/00:02", "pnp");
        Device("pnp0/00:03", "pnp");
        // The description files sit on the USB device, above the folder the tty links to: two
        // levels up for ttyUSB0, one for ttyACM1. So the lookup has to climb. The newlines and
        // outer spaces have to be trimmed.
        UsbDevice("pci0/usb1/1-2", "FTDI\n", "FT232R USB UART\n");
        Device("pci0/usb1/1-2/1-2:1.0", "usb");
        Device("pci0/usb1/1-2/1-2:1.0/ttyUSB0", "usb-serial");
        UsbDevice("pci0/usb1/1-3", nullptr, " USB Modem \n");
        Device("pci0/usb1/1-3/1-3:1.0", "usb");

        // The ports that must be listed are ttyS0, ttyS10, ttyUSB0 and ttyACM1. A type of "0"
        // rules a port out even on a pnp device (ttyS4), while a missing type file does so for the
        // platform and serial-base devices but not for the USB ones.
        Tty("ttyS0", "pnp0/00:01", "4");                                           // a real UART
        Tty("ttyS1", "platform/serial8250", "0");                                  // legacy placeholder
        Tty("ttyS2", "platform/serial8250", nullptr);                              // platform device
        Tty("ttyS3", "platform/serial8250/serial8250:0/serial8250:0.3", nullptr);  // newer kernels
        Tty("ttyS4", "pnp0/00:02", "0");                                           // UART not found
        Tty("ttyS10", "pnp0/00:03", "4");
        Tty("ttyUSB0", "pci0/usb1/1-2/1-2:1.0/ttyUSB0", nullptr);
        Tty("ttyACM1", "pci0/usb1/1-3/1-3:1.0", nullptr);
        fs::create_directories(m_root / "class/tty/tty3");  // a virtual terminal: no device link
        // A value set in the shell that runs the tests would otherwise add ports to the expected
        // lists.
        unsetenv(kExtraPortsVariable);
    }
    void TearDown() override {
        fs::remove_all(m_root);
        unsetenv(kExtraPortsVariable);
    }

    // The stream is a temporary, so the file is flushed and closed when the statement ends.
    static void Write(const fs::path& file, const char* text) { std::ofstream(file) << text; }
    // The name of the bus folder behind the link is what tells the subsystem. Parent folders are
    // created as needed, but each path may be given once, since a second link of the same name
    // throws.
    void Device(const std::string& path, const std::string& subsystem) {
        fs::create_directories(m_root / "devices" / path);
        fs::create_directories(m_root / "bus" / subsystem);
        fs::create_directory_symlink(m_root / "bus" / subsystem, m_root / "devices" / path / "subsystem");
    }
    // A null manufacturer leaves the file out, as for an adapter that reports none; the
    // description is then the product alone.
    void UsbDevice(const std::string& path, const char* manufacturer, const char* product) {
        Device(path, "usb");
        Write(m_root / "devices" / path / "idVendor", "0403\n");
        if (manufacturer) {
            Write(m_root / "devices" / path / "manufacturer", manufacturer);
        }
        Write(m_root / "devices" / path / "product", product);
    }
    // A null type writes no file, which is a different case from a file holding "0".
    void Tty(const std::string& name, const std::string& device, const char* type) {
        fs::path entry = m_root / "class/tty" / name;
        fs::create_directories(entry);
        fs::create_directory_symlink(m_root / "devices" / device, entry / "device");
        if (type) {
            Write(entry / "type", type);
        }
    }

    fs::path m_root;
};

// Text order puts ttyS10 before ttyUSB0 and would put it before ttyS2 as well; numbers are not
// compared.
TEST_F(PortListTest, ListsPresentDevicesSortedAsTextWithTheUsbAdaptersDescription) {
    std::vector<SerialPortEntry> ports;
    ASSERT_TRUE(ListSerialPorts(ports, m_root.string()));
    EXPECT_EQ(ports, (std::vector<SerialPortEntry>{{"/dev/ttyACM1", "USB Modem"},
                                                   {"/dev/ttyS0", ""},
                                                   {"/dev/ttyS10", ""},
                                                   {"/dev/ttyUSB0", "FTDI FT232R USB UART"}}));
}

TEST_F(PortListTest, ExtraPortsFromTheEnvironmentJoinTheList) {
    // The list is split at colons. The empty entry between the two colons is dropped, and
    // /dev/ttyUSB0, already found in the tree, appears once and keeps its description. The other
    // two are sorted in among the rest with an empty description.
    setenv(kExtraPortsVariable, "/tmp/xdsltm-sim:/dev/ttyUSB0::/dev/serial/by-id/usb-FTDI-if00-port0", 1);
    std::vector<SerialPortEntry> ports;
    ASSERT_TRUE(ListSerialPorts(ports, m_root.string()));
    EXPECT_EQ(ports, (std::vector<SerialPortEntry>{{"/dev/serial/by-id/usb-FTDI-if00-port0", ""},
                                                   {"/dev/ttyACM1", "USB Modem"},
                                                   {"/dev/ttyS0", ""},
                                                   {"/dev/ttyS10", ""},
                                                   {"/dev/ttyUSB0", "FTDI FT232R USB UART"},
                                                   {"/tmp/xdsltm-sim", ""}}));
}

TEST_F(PortListTest, UnreadableFolderFailsWithOnlyTheExtraPorts) {
    setenv(kExtraPortsVariable, "/tmp/xdsltm-sim", 1);
    // The stale entry shows that the output is replaced on failure too, not added to.
    std::vector<SerialPortEntry> ports{{"stale", ""}};
    std::string failure;
    EXPECT_FALSE(ListSerialPorts(ports, (m_root / "missing").string(), &failure));
    EXPECT_EQ(ports, (std::vector<SerialPortEntry>{{"/tmp/xdsltm-sim", ""}}));
    EXPECT_EQ(failure, "Cannot list the serial ports: " + (m_root / "missing/class/tty").string() +
                           ": No such file or directory");
}

TEST_F(PortListTest, FolderWithoutReadPermission_NamesTheFolderAndTheReason) {
    // Root could list the folder in spite of its mode, so the listing runs in an unprivileged
    // piece that hands its result back as text.
    fs::permissions(m_root / "class/tty", fs::perms::none);
    std::string text = test::RunUnprivileged([&] {
        std::vector<SerialPortEntry> ports;
        std::string failure;
        return ListSerialPorts(ports, m_root.string(), &failure) ? std::string("listed") : failure;
    });
    // Restored before the check, because TearDown has to list this folder to delete what is in it.
    fs::permissions(m_root / "class/tty", fs::perms::owner_all);
    EXPECT_EQ(text, "Cannot list the serial ports: " + (m_root / "class/tty").string() + ": Permission denied");
}

// Takes the digits that end the name. With none there, or with a number too large for an int such
// as 99999999999, the result is 0.
TEST(PortNumber, IsTheNumberAtTheEndOfTheName) {
    struct Case {
        const char* name;
        int number;
    } cases[] = {
        {"/dev/ttyUSB3", 3}, {"/dev/pts/17", 17}, {"COM10", 10}, {"/dev/ttyS", 0}, {"", 0}, {"/dev/tty99999999999", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortNumberFromName(c.name), c.number) << c.name;
    }
}

}  // namespace
}  // namespace xdsl
