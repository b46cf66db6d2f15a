#include "bits_picture.h"

#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <charconv>
#include <cstdio>

#include "offscreen_gui.h"
#include "views/bit_chart_painter.h"

namespace xdsl::cli {
namespace {

constexpr int kMaxSide = 8192;  // pixels; a picture stays well under 300 MB

// "WxH" with each side from 1 to kMaxSide in decimal digits.
bool ParseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) {
        return false;
    }
    auto side = [](std::string_view digits, int& value) {
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return value >= 1 && value <= kMaxSide;
    };
    const std::string_view all = text;
    return side(all.substr(0, x), width) && side(all.substr(x + 1), height);
}

void ReportFailure(const QSaveFile& file, const std::string& path) {
    std::fprintf(stderr, "xdsltm-cli: cannot write the picture %s: %s\n", path.c_str(),
                 file.errorString().toLocal8Bit().constData());
}

}  // namespace

void AddPictureOptions(CLI::App& command, PictureOptions& options) {
    CLI::Option* png = command
                           .add_option("--png", options.path,
                                       "after each refresh also write the chart as the view paints it, as a "
                                       "PNG picture that replaces FILE whole")
                           ->type_name("FILE");
    command
        .add_option_function<std::string>(
            "--size", [&options](const std::string& text) { ParseSize(text, options.width, options.height); },
            "width and height of the picture in pixels, each 1 to 8192 (default 640x580)")
        ->type_name("WxH")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                int width = 0;
                int height = 0;
                return ParseSize(text, width, height) ? std::string() : "'" + text + "' is not WxH, each 1 to 8192";
            },
            "", "WxH"))
        ->needs(png);
}

CBitsPicture::CBitsPicture(const PictureOptions& options)
    : m_options(options), m_gui(std::make_unique<COffscreenGui>()) {}

CBitsPicture::~CBitsPicture() = default;

bool CBitsPicture::CanWrite() const {
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(m_options.path)));
    if (!file.open(QIODevice::WriteOnly)) {
        ReportFailure(file, m_options.path);
        return false;
    }
    file.cancelWriting();
    return true;
}

bool CBitsPicture::Write(const std::vector<uint16_t>& bits) const {
    const QImage picture = RenderBitChart(m_options.width, m_options.height, bits);
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(m_options.path)));
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit()) {
        ReportFailure(file, m_options.path);
        return false;
    }
    return true;
}

}  // namespace xdsl::cli
