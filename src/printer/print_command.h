// The record browser's print command: the print range dialog, then the system's print dialog for
// a printer (the system's print queues, and a PDF file for a technician without a printer), then
// one page per chosen record through the test report. The whole job runs inside the command on
// the UI thread. Cancel in either dialog prints nothing and says nothing.
#pragma once

#include <QPrinter>
#include <functional>
#include <memory>
#include <string>

#include "print/report_device.h"
#include "printer/print_source.h"
#include "records/report_labels.h"

class QWidget;

namespace xdsl {

struct RecordComparison;

// A printer from the print dialog as the report's device: the resolution set here, paper and
// margins as the user chose them.
class CPrinterReportDevice final : public IReportDevice {
  public:
    explicit CPrinterReportDevice(QPrinter& printer);

    QPaintDevice* PaintDevice() override;
    void SetDocumentName(const QString& name) override;
    // Applies to the printer the user chose, for this job.
    void SetOrientation(QPageLayout::Orientation orientation) override;
    bool NewPage() override;

  private:
    QPrinter& m_printer;
};

// Shows the print dialog over `owner` with the printer used last preselected; the chosen printer,
// or nullptr when the user cancels. Only the printer and its settings are taken from the dialog.
std::unique_ptr<QPrinter> SelectPrinter(QWidget* owner);
using PrinterChooser = std::function<std::unique_ptr<QPrinter>(QWidget* owner)>;

// Asks for the records of `file` to print and a printer, then prints them; `current` is the
// record that "Print Current Record" prints. A job that the printer refuses to start or end is
// reported in a message box.
void RunPrintCommand(QWidget* owner, const std::string& file, int current, const ReportLabels& labels,
                     const PrinterChooser& choosePrinter = SelectPrinter);

// Asks for a printer and prints the comparison on it as one page, through the same printer choice
// and the same PDF writing as the test report; a job that fails is reported in a message box.
void RunComparisonPrint(QWidget* owner, const RecordComparison& comparison, const QString& nameA, const QString& nameB,
                        const ReportLabels& labels, const PrinterChooser& choosePrinter = SelectPrinter);

// Makes the source's print requests run the print command on its open file, its current record
// and its report labels (the browser's "print" button), and print the comparison it shows (the
// comparison page's "print"); `choosePrinter` stands in for the print dialog in tests.
void ConnectPrintCommand(IPrintSource* source, PrinterChooser choosePrinter = SelectPrinter);

}  // namespace xdsl
