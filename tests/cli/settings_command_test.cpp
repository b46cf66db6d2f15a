// xdsltm-cli settings as a user runs it: reading and writing the simulated tester's settings,
// values refused before anything happens, and a tester that never sends its settings.
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/child_process.h"
#include "support/pty_pair.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;

// The eight lines a read must print, in this order. The password is not among them. The marks run
// derives its expected text from this one, so the text "tech01" must stay in it.
constexpr const char* kSimSettings =
    "vpi=8\nvci=35\nlan_ping=192.168.1.1\nwan_ping=www.example.com\nuser=tech01@dsl.example\nencapsulation=llc\n"
    "xdsl_mode=other\nprotocol=pppoe\n";
// The space makes the quoting in the shell command matter.
constexpr const char* kNewPassword = "n3w pass";

TEST(SettingsCommand, ReadsWritesAndConfirmsThroughTheSimulatedTester) {
    // Each run gets a simulator of its own, since a write changes what its tester holds and would
    // spoil a read sharing it.
    test::CSimProcess readSim, writeSim, cutSim, marksSim({"--marks-inside"});
    ASSERT_TRUE(readSim.Ok() && writeSim.Ok() && cutSim.Ok() && marksSim.Ok());
    // The four runs wait for the tester side by side.
    test::CChildProcess read(XDSLTM_CLI_PATH, {"settings", "--port", readSim.Device()});
    // This tester's user name and password hold ">": its answer must still be read whole.
    test::CChildProcess marksRead(XDSLTM_CLI_PATH, {"settings", "--port", marksSim.Device()});
    // The shell gets the tool's path as $0, the device as $1 and the password as $2, so the
    // password reaches the tool through the pipe and not as an argument. A pipeline's status is
    // that of its last command, so Wait sees the tool's own exit status. The values sit at edges
    // too: vpi=0 is the lowest accepted, vci=65536 the highest, and "ü" is outside ASCII but
    // within Latin-1.
    test::CChildProcess write(
        "/bin/sh", {"-c",
                    "printf '%s\\n' \"$2\" | exec \"$0\" settings --port \"$1\" --password-stdin --set vpi=0 "
                    "--set vci=65536 --set lan_ping=10.1.2.3 --set wan_ping=gw.example.net --set user=Jürgen "
                    "--set encapsulation=vcmux --set xdsl_mode=annex-m --set protocol=bridge",
                    XDSLTM_CLI_PATH, writeSim.Device(), kNewPassword});
    // The tester stores a ">" in a text as "_": what it holds then differs from what was written.
    test::CChildProcess cut(XDSLTM_CLI_PATH, {"settings", "--port", cutSim.Device(), "--set", "user=tech>01"});

    EXPECT_EQ(read.Wait(60s), 0) << read.Err();
    EXPECT_EQ(read.Out(), kSimSettings);
    EXPECT_EQ(marksRead.Wait(60s), 0) << marksRead.Err();
    std::string marksSettings = kSimSettings;
    marksSettings.replace(marksSettings.find("tech01"), 6, "tech>01");
    EXPECT_EQ(marksRead.Out(), marksSettings);

    EXPECT_EQ(write.Wait(90s), 0) << write.Err();
    EXPECT_EQ(write.Out(),
              "vpi=0\nvci=65536\nlan_ping=10.1.2.3\nwan_ping=gw.example.net\nuser=Jürgen\nencapsulation=vcmux\n"
              "xdsl_mode=annex-m\nprotocol=bridge\n");
    EXPECT_NE(write.Err().find("Settings written and confirmed."), std::string::npos) << write.Err();
    // Searching for the first word alone also catches a password cut at its space.
    for (const std::string& text : {write.Out(), write.Err(), read.Out(), read.Err()}) {
        EXPECT_EQ(text.find("n3w"), std::string::npos);
        EXPECT_EQ(text.find("line4test"), std::string::npos);  // the password the tester held
    }

    // The tester holds "tech_01" where "tech>01" was sent, so the read-back differs in that one
    // key. The run must name it, fail, and print no settings that a script could take for
    // confirmed ones.
    EXPECT_EQ(cut.Wait(90s), 1) << cut.Err();
    EXPECT_NE(cut.Err().find("the tester holds other settings than were written: user"), std::string::npos)
        << cut.Err();
    EXPECT_EQ(cut.Out(), "");
}

TEST(SettingsCommand, RefusesWhatSetWouldRefuseBeforeTouchingThePort) {
    test::CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string emptyFile = folder.File("empty");
    const std::string longFile = folder.File("long");
    // A lone line end counts as an empty password; the other file holds 26 characters, one over
    // the limit of 25.
    test::CTempFolder::Write(emptyFile, "\n");
    test::CTempFolder::Write(longFile, std::string(26, 'p') + "\n");
    struct Case {
        std::vector<std::string> args;  // after "settings --port DEV"
        const char* says;
    };
    // Several values lie one step past a limit: 1000 for VPI, 65537 for VCI, 26 characters for a
    // user name, 19 for a WAN ping. The euro sign in "J€rgen" is short enough but not in Latin-1.
    // "LLC" and "0" show that choices are matched by their exact lower-case names, not by number.
    const Case cases[] = {
        {{"--set", "vpi=1000"}, "xdsltm-cli: VPI must be a whole number from 0 to 999.\n"},
        {{"--set", "vci=65537"}, "xdsltm-cli: VCI must be a whole number from 0 to 65536.\n"},
        {{"--set", "vci=-1"}, "xdsltm-cli: VCI must be a whole number from 0 to 65536.\n"},
        {{"--set", "vpi="}, "xdsltm-cli: VPI: Please enter an integer.\n"},
        {{"--set", "vci=3x"}, "xdsltm-cli: VCI: Please enter an integer.\n"},
        {{"--set", "user=   "}, "Input User Name/Password "},
        {{"--set", "user=" + std::string(26, 'u')}, "User name: at most 25 printable Latin-1 characters"},
        {{"--set", "user=J\xE2\x82\xACrgen"}, "User name: at most 25 printable Latin-1 characters"},
        {{"--set", "wan_ping=" + std::string(19, 'w')}, "WAN ping: at most 18 printable Latin-1 characters"},
        {{"--set", "lan_ping=10.0.0.256"}, "lan_ping: an address a.b.c.d"},
        {{"--set", "lan_ping=10.0.0"}, "lan_ping: an address a.b.c.d"},
        {{"--set", "encapsulation=LLC"}, "encapsulation: one of llc, vcmux"},
        {{"--set", "protocol=0"}, "protocol: one of pppoa, bridge, pppoe"},
        {{"--set", "vpi=1", "--set", "vpi=2"}, "vpi given twice"},
        {{"--set", "colour=red"}, "unknown key 'colour'"},
        {{"--set", "password=s3cret"}, "never given on the command line"},
        {{"--set", "s3cret"}, "--set needs KEY=VALUE"},
        {{"--password-file", emptyFile}, "Input User Name/Password "},
        {{"--password-file", longFile}, "Password: at most 25 printable Latin-1 characters"},
        {{"--password-file", folder.File("missing")}, "cannot read the password file"},
        {{"--password-file", emptyFile, "--password-stdin"},
         "--password-file and --password-stdin may not be given together"},
    };
    for (const Case& c : cases) {
        // The device does not exist, so opening it would end with status 1, as in the next test.
        // Status 2 therefore shows that the arguments were refused first.
        std::vector<std::string> args{"settings", "--port", "/dev/nonexistent-tty"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.says);
        auto result = test::RunProcess(XDSLTM_CLI_PATH, args, 10);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("Connecting"), std::string::npos) << result.err;
        // Matters for the two cases that put a password on the command line: the refusal must not
        // repeat it.
        EXPECT_EQ(result.err.find("s3cret"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// A password file that others may read or write is taken with a warning; a private one silently.
TEST(SettingsCommand, APasswordFileOthersMayReadOrWriteIsTakenWithAWarning) {
    test::CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string file = folder.File("password");
    test::CTempFolder::Write(file, "s3cret\n");
    // Group access alone, as in 0640, already counts as "others". An empty text means no warning
    // is expected.
    const std::pair<mode_t, std::string> cases[] = {
        {0644, "xdsltm-cli: " + file + " is readable by others; chmod 600 it\n"},
        {0640, "xdsltm-cli: " + file + " is readable by others; chmod 600 it\n"},
        {0602, "xdsltm-cli: " + file + " is writable by others; chmod 600 it\n"},
        {0600, ""},
        {0400, ""},
    };
    for (const auto& [mode, warning] : cases) {
        // The trace prints the mode in decimal: 0644 shows as 420.
        SCOPED_TRACE(mode);
        // chmod sets the exact bits whatever the umask was when the file was created.
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        auto result = test::RunProcess(XDSLTM_CLI_PATH,
                                       {"settings", "--port", "/dev/nonexistent-tty", "--password-file", file}, 10);
        // The password is taken, then the port fails as usual.
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find("Bad serial port"), std::string::npos) << result.err;
        // An empty string is found in any text, so the silent modes need the opposite check.
        if (warning.empty()) {
            EXPECT_EQ(result.err.find("by others"), std::string::npos) << result.err;
        } else {
            EXPECT_NE(result.err.find(warning), std::string::npos) << result.err;
        }
    }
}

// A tester that connects and answers the keep-alive line but never sends its settings.
TEST(SettingsCommand, NoSettingsAnswerEndsTheRunWithExitOne) {
    // The test plays the tester on the master side while the tool opens the slave side as its
    // serial port.
    CPtyPair tester;
    ASSERT_TRUE(tester.Valid());
    test::CChildProcess cli(XDSLTM_CLI_PATH, {"settings", "--port", tester.SlavePath(), "--timeout", "1"});
    const std::vector<uint8_t> handshakeRequest{0x7E, 0x10, 0x01, 0x01, 0x00, 0x01, 0x01, 0xFF, 0xEC, 0x0D, 0x3E};
    const std::vector<uint8_t> modemReady{0x7E, 0x10, 0x01, 0x01, 0x00, 0x01, 0x00, 0xFF, 0xED, 0x0D, 0x3E};
    const std::vector<uint8_t> settingsRequest{0x7E, 0x10, 0x03, 0x01, 0x00, 0x01, 0x01, 0xFF, 0xEA, 0x0D, 0x3E};
    int settingsRequests = 0;
    std::vector<uint8_t> input;
    // Bounds the loop if the tool never reports the timeout.
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    // The short waits let the loop alternate between watching the tool and serving its port;
    // without answers to the handshake it would not get as far as asking for settings.
    while (!cli.ReadUntil(1, "within 1 s", 10ms) && std::chrono::steady_clock::now() < giveUp) {
        // A read may end inside a frame or hold more than one, so input is gathered byte by byte
        // across reads.
        for (uint8_t byte : tester.ReadMaster(64, 10ms)) {
            input.push_back(byte);
            if (input == handshakeRequest) {
                tester.WriteMaster(modemReady);
            } else if (input == settingsRequest) {
                // Counted but left unanswered, which is what makes the tool time out.
                ++settingsRequests;
            } else if (byte == '\n' && input.front() != 0x7E) {
                // Drops the line feed. A line "ab" is answered with its echo, "ab: command not
                // found" and the prompt ">".
                std::string line(input.begin(), input.end() - 1);
                std::string reply = line + "\r\n" + line + ": command not found\r\n>";
                tester.WriteMaster(std::vector<uint8_t>(reply.begin(), reply.end()));
            } else if (!(input.front() == 0x7E && byte == 0x3E)) {
                // The frame or line is unfinished, so the bytes gathered so far are kept. A
                // complete frame of another kind skips this and is dropped without an answer.
                continue;
            }
            // Whole-frame comparison works only if each frame or line starts with an empty buffer.
            input.clear();
        }
    }
    EXPECT_EQ(cli.Wait(10s), 1) << cli.Err();
    EXPECT_NE(cli.Err().find("the tester sent no settings within 1 s"), std::string::npos) << cli.Err();
    // Shows that the run got past the handshake and timed out on the settings; repeated requests
    // are allowed.
    EXPECT_GE(settingsRequests, 1);
    EXPECT_EQ(cli.Out(), "");
}

}  // namespace
}  // namespace xdsl
