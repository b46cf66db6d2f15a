// xdsltm-cli bits --png against the simulated tester: the picture is the chart the view paints
// for the table printed with it, pixel for pixel; bad picture options are refused up front.
#include <QGuiApplication>
#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "charts/bit_chart_painter.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

// The last block of TONE=BITS lines in `out`.
std::vector<uint16_t> LastTable(const std::string& out) {
    std::vector<uint16_t> bits;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) {
            continue;
        }
        size_t equals = line.find('=');
        if (std::stoul(line.substr(0, equals)) == 1) {
            bits.clear();
        }
        bits.push_back(static_cast<uint16_t>(std::stoul(line.substr(equals + 1))));
    }
    return bits;
}

// The chart's font needs Qt Gui, here without a display as in the tool.
void StartOffscreenGui() {
    static int argc = 1;
    static char name[] = "bits_picture_test";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}

TEST(CliBitsPicture, EachRefreshWritesTheChartOfTheTablePrintedWithIt) {
    StartOffscreenGui();
    test::CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string png = folder.File("chart.png");
    test::CSimProcess sim({"--seed", "3", "--tones", "100"});
    ASSERT_TRUE(sim.Ok());
    for (auto [size, width, height] : {std::tuple{"", 640, 580}, std::tuple{"333x201", 333, 201}}) {
        SCOPED_TRACE(size);
        // Two refreshes with the default size, so that the picture is the second table's.
        std::vector<std::string> args{"bits", "--port", sim.Device(), "--png", png, "--polls", "2"};
        if (*size != '\0') {
            args = {"bits", "--port", sim.Device(), "--png", png, "--size", size};
        }
        auto result = test::RunProcess(XDSLTM_CLI_PATH, args, 60);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<uint16_t> bits = LastTable(result.out);
        ASSERT_EQ(bits.size(), 100u);
        QImage written(QString::fromStdString(png));
        ASSERT_FALSE(written.isNull());
        const QImage expected = RenderBitChart(width, height, bits);
        ASSERT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written.convertToFormat(QImage::Format_RGB32) == expected.convertToFormat(QImage::Format_RGB32));
        // Replaced whole: no temporary file is left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
    }
}

TEST(CliBitsPicture, BadPictureOptionsAreRefusedBeforeConnecting) {
    test::CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    struct Case {
        std::vector<std::string> args;  // after "bits --port /dev/nonexistent-tty"
        int status;
        std::string says;
    };
    const Case cases[] = {
        {{"--size", "100x100"}, 2, "--png"},
        {{"--png", folder.File("c.png"), "--size", "0x100"}, 2, "--size"},
        {{"--png", folder.File("c.png"), "--size", "100x8193"}, 2, "--size"},
        {{"--png", folder.File("c.png"), "--size", "100"}, 2, "--size"},
        {{"--png", folder.File("c.png"), "--size", "100x+5"}, 2, "--size"},
        {{"--png"}, 2, "--png"},
        {{"--png", folder.File("no/such/folder/c.png")}, 1, folder.File("no/such/folder/c.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args{"bits", "--port", "/dev/nonexistent-tty"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto result = test::RunProcess(XDSLTM_CLI_PATH, args, 10);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("Connecting"), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace xdsl
