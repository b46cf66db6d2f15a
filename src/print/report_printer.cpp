/*
 * Lays out text and ruled tables on a report device through one QPainter. A job sets the
 * orientation, calls BeginDocument, starts a page, prints, and ends with FinishDocument. Text and
 * rows share the writing position m_y: each is measured with the selected font, starts a new page
 * when it would cross the bottom margin, and then moves m_y down. The device is asked for a new
 * page only after the first, which comes with the painter.
 */
#include "print/report_printer.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPen>
#include <algorithm>
#include <cstdint>
#include <numeric>

namespace xdsl {
namespace {

constexpr int kPointsPerInch = 72;
// A broken line is cut after its last blank when that blank lies among its last 20 characters.
constexpr int kBreakWindow = 20;
const QColor kTextColour(0, 0, 0);

// a * b / c rounded to the nearest integer, halves away from zero, without overflow.
int MulDivRounded(int a, int b, int c) {
    const int64_t product = int64_t{a} * b;
    const int64_t half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : -((-product + half) / c));
}

// Guards the font arrays, which are indexed by variant; it relies on the variants being
// consecutive numbers.
bool IsVariant(int variant) {
    return variant >= CReportPrinter::FontNormal && variant <= CReportPrinter::FontSmallBold;
}

}  // namespace

// Returns a family the system really has: the face itself if it resolves to its own name, else
// whatever Arial resolves to, else the general sans serif. A fixed-pitch substitute for Arial is
// turned down.
QString ReportFontFace(const QString& face) {
    QFont asked(face);
    asked.setStyleHint(QFont::SansSerif);
    if (QFontInfo(asked).family().compare(face, Qt::CaseInsensitive) == 0) {
        return face;
    }
    QFont arial(QStringLiteral("Arial"));
    arial.setStyleHint(QFont::SansSerif);
    const QFontInfo resolved(arial);
    if (!resolved.fixedPitch()) {
        return resolved.family();
    }
    // A system without a metric-compatible face: its own proportional sans serif.
    QFont sans(QStringLiteral("Sans Serif"));
    sans.setStyleHint(QFont::SansSerif);
    return QFontInfo(sans).family();
}

CReportPrinter::CReportPrinter(IReportDevice& device) : m_device(device) {
    // Read here too, so that points can be converted before BeginDocument.
    m_dpiY = m_device.PaintDevice()->logicalDpiY();
}

CReportPrinter::~CReportPrinter() {
    // Ends a job that its caller left early, before the painter itself is destroyed.
    if (m_painter.isActive()) {
        m_painter.end();
    }
}

int CReportPrinter::PointsToUnits(int points) const {
    // At 600 dots per inch, 10 points give (6000 + 36) / 72 = 83 units.
    return MulDivRounded(points, m_dpiY, kPointsPerInch);
}

void CReportPrinter::SetOrientation(int orientation) {
    if (orientation == Portrait) {
        m_device.SetOrientation(QPageLayout::Portrait);
    } else if (orientation == Landscape) {
        m_device.SetOrientation(QPageLayout::Landscape);
    }
}

bool CReportPrinter::BeginDocument(const QString& documentName) {
    m_device.SetDocumentName(documentName);
    QPaintDevice* device = m_device.PaintDevice();
    if (!m_painter.begin(device)) {
        return false;
    }
    // The page size is taken once here, so the orientation must have been set before.
    m_dpiY = device->logicalDpiY();
    m_pageWidth = device->width();
    m_pageHeight = device->height();
    m_pageBegun = false;
    // Hands over a font selected before the painter was active.
    m_painter.setFont(m_selected);
    return true;
}

bool CReportPrinter::FinishDocument() {
    return m_painter.isActive() && m_painter.end();
}

int CReportPrinter::AddFont(const QString& face, int size, int smallSize, int variant) {
    // The -1 may be passed on as a set number: the font methods ignore numbers out of range, and
    // the font selected before stays.
    if (static_cast<int>(m_fontSets.size()) >= kMaxFontSets) {
        return -1;
    }
    const QString family = ReportFontFace(face);
    FontSet set;
    for (int v = FontNormal; v <= FontSmallBold; ++v) {
        // Pixel sizes are worked out once, at the resolution known now, and are not scaled again
        // later. At least 1 is asked for, since QFont takes no pixel size of 0.
        const bool small = v == FontSmall || v == FontSmallBold;
        const bool bold = v == FontBold || v == FontSmallBold;
        QFont font(family);
        font.setStyleHint(QFont::SansSerif);
        // Asked for by its character height, as the em of the face.
        font.setPixelSize(std::max(1, PointsToUnits(small ? smallSize : size)));
        font.setWeight(bold ? QFont::Bold : QFont::Normal);
        font.setItalic(false);
        font.setUnderline(false);
        font.setStrikeOut(false);
        set.fonts[static_cast<size_t>(v)] = font;
    }
    m_fontSets.push_back(set);
    const int index = static_cast<int>(m_fontSets.size()) - 1;
    // Adding a set also selects it, if the variant is valid.
    SetFontVariant(index, variant);
    return index;
}

void CReportPrinter::SelectFont(int set) {
    if (set < 0 || set >= static_cast<int>(m_fontSets.size())) {
        return;
    }
    const FontSet& chosen = m_fontSets[static_cast<size_t>(set)];
    if (!IsVariant(chosen.variant)) {
        return;
    }
    m_selected = chosen.fonts[static_cast<size_t>(chosen.variant)];
    if (m_painter.isActive()) {
        m_painter.setFont(m_selected);
    }
}

void CReportPrinter::SetFontVariant(int set, int variant) {
    if (set < 0 || set >= static_cast<int>(m_fontSets.size()) || !IsVariant(variant)) {
        return;
    }
    m_fontSets[static_cast<size_t>(set)].variant = variant;
    SelectFont(set);
}

QFont CReportPrinter::Font(int set, int variant) const {
    if (set < 0 || set >= static_cast<int>(m_fontSets.size()) || !IsVariant(variant)) {
        return {};
    }
    return m_fontSets[static_cast<size_t>(set)].fonts[static_cast<size_t>(variant)];
}

void CReportPrinter::SetMargins(int top, int bottom, int left, int right) {
    // A value of -1 keeps the margin as it is.
    if (top != -1) {
        m_topMargin = top;
    }
    if (bottom != -1) {
        m_bottomMargin = bottom;
    }
    if (left != -1) {
        m_leftMargin = left;
    }
    if (right != -1) {
        m_rightMargin = right;
    }
    // Moves the writing position back to the top, so margins belong before the first text of a
    // page.
    m_y = PointsToUnits(m_topMargin);
}

void CReportPrinter::SetLineSpacing(int points) {
    m_lineSpacing = points;
}

int CReportPrinter::BeginPage() {
    // The job's first page comes with the painter; every later one is asked for.
    if (m_pageBegun && !m_device.NewPage()) {
        return -1;
    }
    m_pageBegun = true;
    m_y = PointsToUnits(m_topMargin);
    return 0;
}

void CReportPrinter::FinishPage() {
    // A page is handed to the device when the next one starts or the job ends.
}

void CReportPrinter::BreakPageFor(int height) {
    if (m_y + Spacing() + height > m_pageHeight - m_bottomMargin) {
        FinishPage();
        BeginPage();
    }
}

void CReportPrinter::DrawTextAt(int x, int y, const QString& text) {
    if (m_painter.isActive() && !text.isEmpty()) {
        const QFontMetrics metrics(m_selected, m_device.PaintDevice());
        // QPainter places text by its baseline; adding the ascent makes y the top of the line.
        m_painter.drawText(QPoint(x, y + metrics.ascent()), text);
    }
}

void CReportPrinter::DrawLine(const QString& line, int flags, int xOffset, int height) {
    const QFontMetrics metrics(m_selected, m_device.PaintDevice());
    const int width = metrics.horizontalAdvance(line);
    const int printable = PrintableWidth();
    int x = m_leftMargin;
    if (flags & AlignCentre) {
        x += printable / 2 - width / 2;
    } else if (flags & AlignRight) {
        x += printable - width;
    }
    x += xOffset;
    // Comes before the position is used and remembered, so that m_lastText refers to the page the
    // line really stands on.
    BreakPageFor(height);
    if (m_painter.isActive()) {
        m_painter.setPen(kTextColour);
    }
    DrawTextAt(x, m_y, line);
    m_lastText = QPoint(x, m_y);
    // KeepLine leaves m_y alone, so the next text lands on the same line.
    if (!(flags & KeepLine)) {
        m_y += Spacing() + height;
    }
}

void CReportPrinter::PrintText(int set, std::string_view text, int flags, int xOffset) {
    SelectFont(set);
    const QFontMetrics metrics(m_selected, m_device.PaintDevice());
    const int height = metrics.height();
    const QString all = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    const int printable = PrintableWidth();
    // Empty text takes this path too: it draws nothing but still uses up a line, which SkipLines
    // depends on.
    if (metrics.horizontalAdvance(all) <= printable) {
        DrawLine(all, flags, xOffset, height);
        return;
    }
    qsizetype start = 0;
    while (start < all.size()) {
        // The longest piece from here that fits the printable width, at least one character.
        qsizetype low = 1;
        // Binary search for the longest piece that fits. Rounding the middle up is needed: with
        // low and high one apart, rounding down would give low again and never end. If 60 of 100
        // characters fit, the middles 51, 76, 63, 57, 60 and 61 lead to 60.
        qsizetype high = all.size() - start;
        while (low < high) {
            const qsizetype middle = (low + high + 1) / 2;
            if (metrics.horizontalAdvance(all.mid(start, middle)) <= printable) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        qsizetype length = low;
        if (start + length < all.size()) {
            const qsizetype blank = all.mid(start, length).lastIndexOf(QLatin1Char(' '));
            // In a piece of 60 characters a blank at index 45 shortens it to 46, while one at 39
            // is too far back and the piece is cut at 60. The test for 0 matters in pieces shorter
            // than the window, where a missing blank (-1) would give length 0 and the loop would
            // stand still.
            if (blank >= 0 && blank >= length - kBreakWindow) {
                length = blank + 1;
            }
        }
        DrawLine(all.mid(start, length), flags, xOffset, height);
        start += length;
    }
}

void CReportPrinter::SkipLines(int set, int count) {
    for (int i = 0; i < count; ++i) {
        PrintText(set, {}, AlignLeft, 0);
    }
}

void CReportPrinter::ResetTable() {
    // Only padding and rules are reset; the columns stay until SetColumns replaces them.
    m_cellPadding = kDefaultCellPadding;
    m_rowRules = false;
}

void CReportPrinter::SetColumns(std::span<const int> widths) {
    m_columns.assign(widths.begin(), widths.begin() + std::min<size_t>(widths.size(), kMaxColumns));
}

void CReportPrinter::SetCellPadding(int units) {
    m_cellPadding = units;
}

void CReportPrinter::SetRowRules(bool on) {
    m_rowRules = on;
}

void CReportPrinter::PrintRow(int set, std::span<const std::string> cells, int flags) {
    SelectFont(set);
    // A row is at least one cell, as a text without separators is.
    static const std::string kEmptyCell;
    const std::span<const std::string> row = cells.empty() ? std::span<const std::string>(&kEmptyCell, 1) : cells;
    // Cells beyond the last column are dropped, and without columns nothing is printed.
    const size_t count = std::min(row.size(), m_columns.size());
    if (count == 0) {
        return;
    }
    const QFontMetrics metrics(m_selected, m_device.PaintDevice());
    const int spacing = Spacing();
    if (m_painter.isActive()) {
        m_painter.save();
        m_painter.setPen(QPen(kTextColour, 0));  // the thinnest solid line the device draws
    }
    int height = metrics.height();
    int cellLeft = m_leftMargin;
    for (size_t i = 0; i < count; ++i) {
        const int width = m_columns[i];
        const QString text = QString::fromLatin1(row[i].data(), static_cast<qsizetype>(row[i].size()));
        const int textWidth = metrics.horizontalAdvance(text.isEmpty() ? QStringLiteral("A") : text);
        height = metrics.height();
        int x = cellLeft;
        // Text as wide as its column or wider starts at the left edge, and the clip below cuts off
        // the rest. In a column of 520, centred text 200 wide is moved in by 260 - 100 = 160.
        if ((flags & AlignCentre) && textWidth < width) {
            x += width / 2 - textWidth / 2;
        } else if ((flags & AlignRight) && textWidth < width) {
            x += width - textWidth;
        }
        // Cells share one height and m_y stays put within the row, so where a page has room for a
        // row only its first cell can start a new page.
        BreakPageFor(height);
        if (m_painter.isActive()) {
            m_painter.save();
            m_painter.setClipRect(QRect(cellLeft, m_y, width, spacing + height));
            DrawTextAt(x, m_y, text);
            m_painter.restore();
        }
        cellLeft += width + m_cellPadding;
    }
    if (m_rowRules) {
        const int columnsWidth = std::accumulate(m_columns.begin(), m_columns.end(), 0);
        // Seven columns totalling 4280 with padding 60 end at 4280 + 420 - 15 = 4685 units from
        // the left margin.
        const int right = m_leftMargin + columnsWidth + static_cast<int>(count) * m_cellPadding - m_cellPadding / 4;
        if (m_painter.isActive()) {
            m_painter.drawLine(m_leftMargin, m_y - spacing, right, m_y - spacing);
            m_painter.drawLine(m_leftMargin, m_y + spacing + height, right, m_y + spacing + height);
        }
        // The next row's upper rule, one spacing above its text, then falls exactly on this row's
        // lower rule. A ruled row moves on even with KeepLine.
        m_y += 2 * spacing + height;
    } else if (!(flags & KeepLine)) {
        m_y += spacing + height;
    }
    if (m_painter.isActive()) {
        m_painter.restore();
    }
}

}  // namespace xdsl
