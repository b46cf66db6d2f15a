#include "platform/port_list.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace xdsl {
namespace {

namespace fs = std::filesystem;

class PortListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("xdsltm-ports-" + std::to_string(getpid()));
        fs::remove_all(m_root);
        // Serial devices have a `device` link; virtual terminals do not.
        for (const char* name : {"ttyS10", "ttyS2", "ttyUSB0", "ttyACM1"}) {
            fs::create_directories(m_root / name);
            fs::create_directory_symlink("/", m_root / name / "device");
        }
        fs::create_directories(m_root / "tty3");
        unsetenv(kExtraPortsVariable);
    }
    void TearDown() override {
        fs::remove_all(m_root);
        unsetenv(kExtraPortsVariable);
    }
    fs::path m_root;
};

TEST_F(PortListTest, ListsDevicesWithADeviceLinkSortedAsText) {
    std::vector<std::string> ports;
    ASSERT_TRUE(ListSerialPorts(ports, m_root.string()));
    EXPECT_EQ(ports, (std::vector<std::string>{"/dev/ttyACM1", "/dev/ttyS10", "/dev/ttyS2", "/dev/ttyUSB0"}));
}

TEST_F(PortListTest, ExtraPortsFromTheEnvironmentJoinTheList) {
    setenv(kExtraPortsVariable, "/tmp/xdsltm-sim:/dev/ttyS2::", 1);
    std::vector<std::string> ports;
    ASSERT_TRUE(ListSerialPorts(ports, m_root.string()));
    EXPECT_EQ(ports, (std::vector<std::string>{"/dev/ttyACM1", "/dev/ttyS10", "/dev/ttyS2", "/dev/ttyUSB0",
                                               "/tmp/xdsltm-sim"}));
}

TEST_F(PortListTest, UnreadableFolderFailsWithAnEmptyList) {
    std::vector<std::string> ports{"stale"};
    EXPECT_FALSE(ListSerialPorts(ports, (m_root / "missing").string()));
    EXPECT_TRUE(ports.empty());
}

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
