// The bit chart of `xdsltm-cli bits --png FILE [--size WxH]`: the picture the channel-bit view
// paints, written as a PNG file after each refresh; and the overlaid chart of `compare --png`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

class QImage;

namespace xdsl::cli {

class COffscreenGui;

struct PictureOptions {
    std::string path;  // empty: no picture
    int width = 640;
    int height = 580;
};

// Adds --png (described by `description`) and --size to `command`.
void AddPictureOptions(CLI::App& command, PictureOptions& options, const std::string& description);

// Made on the main thread after the link session, for a run with --png; writes there.
class CBitsPicture {
  public:
    explicit CBitsPicture(const PictureOptions& options);
    ~CBitsPicture();
    CBitsPicture(const CBitsPicture&) = delete;
    CBitsPicture& operator=(const CBitsPicture&) = delete;

    // Whether the file can be written at all, checked before connecting so that a wrong path
    // fails at once; the reason goes to standard error. Leaves an existing file as it is.
    bool CanWrite() const;
    // Replaces the file with the chart of `bits`, whole or not at all; false, with the reason on
    // standard error, when it cannot be written.
    bool Write(const std::vector<uint16_t>& bits) const;
    // The same with `outline` drawn over the bars of `bars`, and a legend naming each (UTF-8).
    bool WriteOverlay(const std::vector<uint16_t>& bars, const std::vector<uint16_t>& outline,
                      const std::string& barsName, const std::string& outlineName) const;

  private:
    bool WriteImage(const QImage& picture) const;

    PictureOptions m_options;
    std::unique_ptr<COffscreenGui> m_gui;
};

}  // namespace xdsl::cli
