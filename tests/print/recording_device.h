// A report device that keeps what is drawn on it instead of pixels: each text with its baseline,
// font, colour, clip and page, and each line with its pen and page. A4 at 600 dots per inch, no
// margins. For the report printer's and the test report's geometry, where pixels are hard to read.
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QTextItem>
#include <vector>

#include "print/report_device.h"

namespace xdsl::test {

// A copy of the painter's state at the moment of drawing, so later font, pen or clip changes do
// not alter it. The clip rectangle has meaning only when clipped is true.
struct RecordedText {
    QPoint baseline;
    QString text;
    QFont font;
    QColor colour;
    bool clipped = false;
    QRect clip;
    int page = 0;
};

struct RecordedLine {
    QLine line;
    QPen pen;
    int page = 0;
};

class CRecordingEngine final : public QPaintEngine {
  public:
    CRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Nothing is cached here: the draw methods ask painter() for the pen and clip when they are
    // called.
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF& position, const QTextItem& item) override {
        // The initialisers follow the field order of RecordedText. The position Qt passes is
        // already the baseline, rounded here to whole units.
        RecordedText text{position.toPoint(),
                          item.text(),
                          item.font(),
                          painter()->pen().color(),
                          painter()->hasClipping(),
                          painter()->clipBoundingRect().toRect(),
                          page};
        texts.push_back(text);
    }
    void drawLines(const QLine* lines, int count) override {
        // The parameter hides the member of the same name, hence this-> for the recorded list.
        for (int i = 0; i < count; ++i) {
            this->lines.push_back({lines[i], painter()->pen(), page});
        }
    }
    void drawLines(const QLineF* lines, int count) override {
        for (int i = 0; i < count; ++i) {
            // Fractional ends are rounded to whole units, so both overloads fill one list that
            // tests can compare exactly.
            this->lines.push_back({lines[i].toLine(), painter()->pen(), page});
        }
    }

    std::vector<RecordedText> texts;
    std::vector<RecordedLine> lines;
    // Counts from 1, and each successful NewPage adds one; drawing stamps the current value on its
    // record.
    int page = 1;
};

class CRecordingDevice final : public QPaintDevice, public IReportDevice {
  public:
    static constexpr int kWidth = 4960;  // A4 at 600 dots per inch
    static constexpr int kHeight = 7016;

    QPaintEngine* paintEngine() const override { return &m_engine; }

    QPaintDevice* PaintDevice() override { return this; }
    void SetDocumentName(const QString& name) override { documentName = name; }
    void SetOrientation(QPageLayout::Orientation value) override { orientation = value; }
    // A refusal leaves the page number alone, so anything drawn afterwards is still recorded on
    // the old page.
    bool NewPage() override {
        if (refuseNewPage) {
            return false;
        }
        ++m_engine.page;
        return true;
    }

    int Pages() const { return m_engine.page; }
    // Returns the live list, so a reference held by a test also sees texts drawn later.
    const std::vector<RecordedText>& Texts() const { return m_engine.texts; }
    const std::vector<RecordedLine>& Lines() const { return m_engine.lines; }

    QString documentName;
    QPageLayout::Orientation orientation = QPageLayout::Landscape;
    bool refuseNewPage = false;

  protected:
    // The pixel sizes, millimetres and resolution have to agree: 210 mm / 25.4 * 600 is about 4960
    // units. The size stays upright whatever orientation was set. Metrics not listed give 0.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return kWidth;
            case PdmHeight:
                return kHeight;
            case PdmWidthMM:
                return 210;
            case PdmHeightMM:
                return 297;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return kReportResolution;
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return 1 << 24;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

  private:
    // Mutable because Qt's paintEngine() is const but must return a pointer through which the
    // engine can be changed.
    mutable CRecordingEngine m_engine;
};

}  // namespace xdsl::test
