// A PDF file read back with poppler-utils: its page count, the text of a page laid out as it
// stands, and a page rendered as a picture.
#pragma once

#include <QImage>
#include <filesystem>
#include <string>

#include "support/sim_process.h"

namespace xdsl::test {

inline int PdfPages(const std::string& pdf) {
    const ProcessResult info = RunProcess("/usr/bin/pdfinfo", {pdf}, 30);
    const size_t at = info.out.find("Pages:");
    return info.status == 0 && at != std::string::npos ? std::stoi(info.out.substr(at + 6)) : -1;
}

// `pdftotext -layout` of one page (counted from 1).
inline std::string PdfPageText(const std::string& pdf, int page) {
    const std::string n = std::to_string(page);
    return RunProcess("/usr/bin/pdftotext", {"-layout", "-f", n, "-l", n, pdf, "-"}, 30).out;
}

// One page at `dpi` dots per inch; a null image when it cannot be rendered.
inline QImage PdfPageImage(const std::string& pdf, int page, int dpi) {
    const std::string n = std::to_string(page);
    const std::string stem = pdf + ".page" + n;
    RunProcess("/usr/bin/pdftoppm", {"-r", std::to_string(dpi), "-f", n, "-l", n, "-singlefile", "-png", pdf, stem},
               60);
    QImage image(QString::fromStdString(stem + ".png"));
    std::filesystem::remove(stem + ".png");
    return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace xdsl::test
