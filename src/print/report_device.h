// What a report job draws on: a paint device set to 600 dots per inch, its pages, and the title
// the job is known by. The print dialog's printer, a PDF file and the tests' recording device each
// stand behind it, so that one layout code serves them all.
#pragma once

#include <QPageLayout>
#include <QString>
#include <functional>

class QByteArray;
class QPaintDevice;
class QPdfWriter;

namespace xdsl {

// Dots per inch of every report: the chart is drawn in fixed device units that fit the page only
// at this resolution.
inline constexpr int kReportResolution = 600;

// Owned by whoever chose the device (the print command, the command-line tool, a test), which
// keeps it for the length of the job; used on the thread that prints.
class IReportDevice {
  public:
    virtual ~IReportDevice() = default;

    virtual QPaintDevice* PaintDevice() = 0;
    // Both take effect for a job not begun yet.
    virtual void SetDocumentName(const QString& name) = 0;
    virtual void SetOrientation(QPageLayout::Orientation orientation) = 0;
    // Ends the page being drawn and starts the next one while a painter is active on the device;
    // false when the device refuses.
    virtual bool NewPage() = 0;
};

// A PDF writer as the report's device: the resolution set here, paper and margins as the writer
// has them.
class CPdfReportDevice final : public IReportDevice {
  public:
    explicit CPdfReportDevice(QPdfWriter& writer);

    QPaintDevice* PaintDevice() override;
    void SetDocumentName(const QString& name) override;
    void SetOrientation(QPageLayout::Orientation orientation) override;
    bool NewPage() override;

  private:
    QPdfWriter& m_writer;
};

// Runs a report job on a PDF device in memory with the given page layout and leaves the document
// in pdf; false when the buffer cannot be opened or the job fails.
bool PrintPdfInMemory(const QPageLayout& layout, QByteArray& pdf, const std::function<bool(IReportDevice&)>& job);

}  // namespace xdsl
