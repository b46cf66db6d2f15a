// CReportPrinter: lays out the pages of one print job from top to bottom: single lines of text
// with alignment and line breaking, empty lines, and table rows with ruled lines, each below the
// previous one, with a new page begun when the next line would pass the bottom margin. Graphics
// that do not fit the line model (the report's bit chart) are drawn straight on GetPrinterDC()
// below GetLastTextPosition().
//
// Made by the report for one job on a device that the caller chose and keeps for the job's length
// (the printer from the print dialog, a PDF file, a test's recording device); used on one thread,
// the UI thread or the command-line tool's. Drawing is in the device's own units with the origin at
// the top left of its printable area; the top margin, line spacing and font sizes are given in
// points and converted with the device's vertical resolution. Needs a QGuiApplication for its
// fonts. Bad indices are ignored: an unknown font set or variant selects nothing, more than 20
// columns are cut to 20, cells beyond the columns are not printed.
#pragma once

#include <QFont>
#include <QPainter>
#include <QPoint>
#include <QString>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "print/report_device.h"

namespace xdsl {

class CReportPrinter {
  public:
    enum FontVariant { FontNormal = 0, FontBold = 1, FontSmall = 2, FontSmallBold = 3 };
    // Flags of PrintText and PrintRow, combined by OR.
    enum Flags { AlignCentre = 1, AlignLeft = 2, AlignRight = 4, KeepLine = 8 };
    enum Orientation { Portrait = 1, Landscape = 2 };

    static constexpr int kMaxFontSets = 10;
    static constexpr int kMaxColumns = 20;
    static constexpr int kDefaultCellPadding = 50;

    explicit CReportPrinter(IReportDevice& device);
    ~CReportPrinter();
    CReportPrinter(const CReportPrinter&) = delete;
    CReportPrinter& operator=(const CReportPrinter&) = delete;

    // Portrait or Landscape for the job not begun yet; any other value does nothing.
    void SetOrientation(int orientation);
    // Starts the job under `documentName` and reads the printable area; false when the device
    // cannot be painted on (a PDF file that cannot be written).
    bool BeginDocument(const QString& documentName);
    // Ends the job; false when the device reports a failure at its end.
    bool FinishDocument();

    // A new font set of `face` in four variants (normal and bold at `size` points, normal and bold
    // at `smallSize` points), `variant` chosen and selected; its index, or -1 once 10 sets exist.
    int AddFont(const QString& face, int size, int smallSize, int variant);
    void SelectFont(int set);
    void SetFontVariant(int set, int variant);

    // Each -1 leaves that margin as it is; then the next line is at the top margin. Top in points,
    // the others in device units.
    void SetMargins(int top, int bottom, int left, int right);
    void SetLineSpacing(int points);

    // Starts a page (the next line at the top margin): -1 when the device refuses, 0 otherwise.
    int BeginPage();
    void FinishPage();

    // Prints `text` (Latin-1 bytes) in font set `set` on one line, or broken into lines no wider
    // than the printable width, each aligned by its own width and moved right by `xOffset`.
    void PrintText(int set, std::string_view text, int flags, int xOffset);
    void SkipLines(int set, int count);

    // Cell padding back to 50, row rules off; the columns stay.
    void ResetTable();
    void SetColumns(std::span<const int> widths);
    void SetCellPadding(int units);
    void SetRowRules(bool on);
    // One table row: cell i (Latin-1 bytes) in column i, clipped to it; cells beyond the columns
    // are dropped, so that a value holding a "|" is still one cell.
    void PrintRow(int set, std::span<const std::string> cells, int flags);

    QPainter& GetPrinterDC() { return m_painter; }
    // Top-left corner of the last line PrintText drew.
    QPoint GetLastTextPosition() const { return m_lastText; }

    int PageWidth() const { return m_pageWidth; }
    int PageHeight() const { return m_pageHeight; }
    int CurrentY() const { return m_y; }
    // Points to device units with the device's vertical resolution, rounded to nearest.
    int PointsToUnits(int points) const;
    // The font that a set's variant selects (for tests); a default font for a bad index.
    QFont Font(int set, int variant) const;

  private:
    struct FontSet {
        std::array<QFont, 4> fonts;
        int variant = -1;
    };

    int PrintableWidth() const { return m_pageWidth - m_leftMargin - m_rightMargin; }
    int Spacing() const { return PointsToUnits(m_lineSpacing); }
    // Ends the page and begins the next when a line `height` high would pass the bottom margin.
    void BreakPageFor(int height);
    void DrawLine(const QString& line, int flags, int xOffset, int height);
    void DrawTextAt(int x, int y, const QString& text);

    IReportDevice& m_device;
    QPainter m_painter;
    QFont m_selected;
    int m_dpiY = kReportResolution;
    int m_pageWidth = 0;
    int m_pageHeight = 0;
    int m_topMargin = 0;  // points
    int m_bottomMargin = 0;
    int m_leftMargin = 0;
    int m_rightMargin = 0;
    int m_lineSpacing = 0;  // points
    int m_y = 0;
    bool m_pageBegun = false;  // a page has been started on the device (the first comes with the job)
    QPoint m_lastText;
    std::vector<FontSet> m_fontSets;
    std::vector<int> m_columns;
    int m_cellPadding = kDefaultCellPadding;
    bool m_rowRules = false;
};

// The face a report font is made in: `face` where it is installed, else the face that "Arial"
// resolves to (a proportional sans serif), so that a missing face never falls to an unrelated or
// monospace font.
QString ReportFontFace(const QString& face);

}  // namespace xdsl
