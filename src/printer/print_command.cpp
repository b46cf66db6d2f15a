#include "printer/print_command.h"

#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <optional>

#include "fileio/atomic_file.h"
#include "platform/program_title.h"
#include "print/comparison_report.h"
#include "print/test_report.h"
#include "printer/print_range_dlg.h"
#include "qualify/qualify_profile.h"
#include "ui/active_profile.h"

namespace xdsl {
namespace {

// The printer of the last job, preselected in the next print dialog.
QString& LastPrinterName() {
    static QString name;
    return name;
}

// While a job runs the window does not respond: the pointer says so.
class CBusyPointer {
  public:
    CBusyPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CBusyPointer() { QGuiApplication::restoreOverrideCursor(); }
    CBusyPointer(const CBusyPointer&) = delete;
    CBusyPointer& operator=(const CBusyPointer&) = delete;
};

// Asks `choosePrinter` for a printer and runs the job on it: a PDF file is made in memory and
// written by the one file writer, a printer is drawn on directly; a failed job is reported.
void PrintOnChosenPrinter(QWidget* owner, const PrinterChooser& choosePrinter,
                          const std::function<bool(IReportDevice&)>& print,
                          const std::function<bool(const QPageLayout&, QByteArray&)>& printPdf) {
    std::unique_ptr<QPrinter> printer = choosePrinter(owner);
    if (!printer) {
        return;
    }
    bool printed = false;
    QString where = printer->outputFileName().isEmpty() ? printer->printerName() : printer->outputFileName();
    {
        CBusyPointer busy;
        if (printer->outputFormat() == QPrinter::PdfFormat && !where.isEmpty()) {
            // A PDF file is made in memory and written by the program's one file writer: whole or
            // not at all, never onto a device or through another user's link, the name as bytes.
            QByteArray pdf;
            printed = printPdf(printer->pageLayout(), pdf);
            if (printed) {
                const FileResult written = WriteFileAtomically(QFile::encodeName(where).toStdString(),
                                                               std::string_view(pdf.constData(), pdf.size()));
                printed = written.Ok();
                where = QFile::decodeName(QByteArray::fromStdString(written.Describe()));
            }
        } else {
            CPrinterReportDevice device(*printer);
            printed = print(device);
        }
    }
    if (!printed) {
        QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kAppName),
                        QStringLiteral("The report could not be printed.\n%1").arg(where), QMessageBox::Ok, owner);
        box.exec();
    }
}

}  // namespace

CPrinterReportDevice::CPrinterReportDevice(QPrinter& printer) : m_printer(printer) {
    m_printer.setResolution(kReportResolution);
}

QPaintDevice* CPrinterReportDevice::PaintDevice() {
    return &m_printer;
}

void CPrinterReportDevice::SetDocumentName(const QString& name) {
    m_printer.setDocName(name);
}

void CPrinterReportDevice::SetOrientation(QPageLayout::Orientation orientation) {
    m_printer.setPageOrientation(orientation);
}

bool CPrinterReportDevice::NewPage() {
    return m_printer.newPage();
}

std::unique_ptr<QPrinter> SelectPrinter(QWidget* owner) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!LastPrinterName().isEmpty()) {
        printer->setPrinterName(LastPrinterName());
    }
    QPrintDialog dialog(printer.get(), owner);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (dialog.exec() != QDialog::Accepted) {
        return nullptr;
    }
    if (printer->outputFormat() == QPrinter::NativeFormat) {
        LastPrinterName() = printer->printerName();
    }
    return printer;
}

void RunPrintCommand(QWidget* owner, const std::string& file, int current, const ReportLabels& labels,
                     const PrinterChooser& choosePrinter) {
    CPrintRangeDlg range(owner);
    if (range.exec() != QDialog::Accepted) {
        return;
    }
    const std::vector<int> records = RecordsToPrint(range.Choice(), current, range.From(), range.To());
    // The active qualification profile as the job starts: its verdict goes below each record's chart.
    std::optional<QualifyProfile> profile;
    if (const QualifyProfile* active = CActiveProfile::Instance().Profile()) {
        profile = *active;
    }
    const QualifyProfile* judged = profile ? &*profile : nullptr;
    PrintOnChosenPrinter(
        owner, choosePrinter,
        [&](IReportDevice& device) { return PrintTestReport(device, file, records, labels, judged); },
        [&](const QPageLayout& layout, QByteArray& pdf) {
            return PrintTestReportPdf(file, records, labels, layout, pdf, judged);
        });
}

void RunComparisonPrint(QWidget* owner, const RecordComparison& comparison, const QString& nameA, const QString& nameB,
                        const ReportLabels& labels, const PrinterChooser& choosePrinter) {
    PrintOnChosenPrinter(
        owner, choosePrinter,
        [&](IReportDevice& device) { return PrintComparisonReport(device, comparison, nameA, nameB, labels); },
        [&](const QPageLayout& layout, QByteArray& pdf) {
            return PrintComparisonReportPdf(comparison, nameA, nameB, labels, layout, pdf);
        });
}

void ConnectPrintCommand(IPrintSource* source, PrinterChooser choosePrinter) {
    source->OnPrintRequested([source, choose = choosePrinter] {
        RunPrintCommand(source->PrintOwner(), source->CurrentFile(), source->CurrentRecord(), source->Labels(), choose);
    });
    source->OnComparisonPrintRequested([source, choose = std::move(choosePrinter)](const RecordComparison& comparison,
                                                                                   const QString& nameA,
                                                                                   const QString& nameB) {
        RunComparisonPrint(source->PrintOwner(), comparison, nameA, nameB, source->Labels(), choose);
    });
}

}  // namespace xdsl
