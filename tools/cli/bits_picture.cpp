/*
 * Turns a bit table into a PNG file and supplies the command-line options that choose its path and
 * size. ParseSize serves both the check of --size and the storing of its value. Both write methods
 * render an image and hand it to WriteImage, which encodes and stores it, while CanWrite tries the
 * path beforehand. Failures go through ReportFailure, so callers only see false.
 */
#include "bits_picture.h"

#include <QBuffer>
#include <QImage>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include "charts/bit_chart_painter.h"
#include "fileio/atomic_file.h"
#include "offscreen_gui.h"

namespace xdsl::cli {
namespace {

constexpr int kMaxSide = 8192;  // pixels; a picture stays well under 300 MB

// "WxH" with each side from 1 to kMaxSide in decimal digits.
bool ParseSize(const std::string& text, int& width, int& height) {
    // Splits at the first 'x': "800x600" gives "800" and "600", while "640x480x2" leaves "480x2"
    // as the height and is refused for its letter. A missing side is an empty view, refused too.
    const size_t x = text.find('x');
    if (x == std::string::npos) {
        return false;
    }
    auto side = [](std::string_view digits, int& value) {
        // Five digits at most keep the number within int, so the result of from_chars needs no
        // check; 99999 gets this far and fails the range test below.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return value >= 1 && value <= kMaxSide;
    };
    const std::string_view all = text;
    return side(all.substr(0, x), width) && side(all.substr(x + 1), height);
}

bool ReportFailure(const FileResult& result) {
    std::fprintf(stderr, "xdsltm-cli: cannot write the picture %s\n", result.Describe().c_str());
    return false;
}

}  // namespace

// The option callbacks keep a reference to `options`, so it must outlive the parsing of the
// command line.
void AddPictureOptions(CLI::App& command, PictureOptions& options, const std::string& description) {
    CLI::Option* png = command.add_option("--png", options.path, description)->type_name("FILE");
    command
        .add_option_function<std::string>(
            "--size", [&options](const std::string& text) { ParseSize(text, options.width, options.height); },
            "width and height of the picture in pixels, each 1 to 8192 (default 640x580)")
        ->type_name("WxH")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // Parsed into locals, because ParseSize may already have set the width when the
                // height turns out wrong, as in "800x0".
                int width = 0;
                int height = 0;
                return ParseSize(text, width, height) ? std::string() : "'" + text + "' is not WxH, each 1 to 8192";
            },
            "", "WxH"))
        ->needs(png);
}

CBitsPicture::CBitsPicture(const PictureOptions& options)
    : m_options(options), m_gui(std::make_unique<COffscreenGui>()) {}

// Defined here, where COffscreenGui is a complete type, as unique_ptr needs to delete it.
CBitsPicture::~CBitsPicture() = default;

bool CBitsPicture::CanWrite() const {
    CAtomicFileWriter file;
    FileResult opened = file.Open(m_options.path);
    return opened.Ok() || ReportFailure(opened);
}

bool CBitsPicture::Write(const std::vector<uint16_t>& bits) const {
    return WriteImage(RenderBitChart(m_options.width, m_options.height, bits));
}

bool CBitsPicture::WriteOverlay(const std::vector<uint16_t>& bars, const std::vector<uint16_t>& outline,
                                const std::string& barsName, const std::string& outlineName) const {
    const ChartOverlay overlay{outline, QString::fromStdString(barsName), QString::fromStdString(outlineName)};
    return WriteImage(RenderBitChart(m_options.width, m_options.height, bars, ChartScale::OnePixelPerTone, overlay));
}

bool CBitsPicture::WriteImage(const QImage& picture) const {
    // Encoded in memory, then written through the one file writer, so that the name stays bytes
    // and a failed write leaves the picture before it whole.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) {
        return ReportFailure(FileResult{m_options.path, ENOMEM});
    }
    // The length is passed explicitly because PNG data contains zero bytes.
    FileResult written =
        WriteFileAtomically(m_options.path, std::string_view(png.constData(), static_cast<size_t>(png.size())));
    return written.Ok() || ReportFailure(written);
}

}  // namespace xdsl::cli
