// IPrintSource: what the print command prints from, a record file, the record shown and the
// report's labels, a comparison of two records, and the window it asks over. The record browser is one; the print
// command knows it only through this.
#pragma once

#include <functional>
#include <string>

#include "records/report_labels.h"

class QString;
class QWidget;

namespace xdsl {

struct RecordComparison;

class IPrintSource {
  public:
    // The window that the print dialogs and messages belong to.
    virtual QWidget* PrintOwner() = 0;
    // The record file's path, empty while none is open.
    virtual const std::string& CurrentFile() const = 0;
    // The record that "Print Current Record" prints: 0 while no file is open, else 1 to 50.
    virtual int CurrentRecord() const = 0;
    virtual const ReportLabels& Labels() const = 0;
    // Calls `print` on the UI thread each time the user asks to print, for as long as the source lives.
    virtual void OnPrintRequested(std::function<void()> print) = 0;
    // Calls `print` with the comparison the source shows and its records' names ("file · No.N")
    // each time the user asks to print that comparison.
    using ComparisonPrint = std::function<void(const RecordComparison&, const QString& nameA, const QString& nameB)>;
    virtual void OnComparisonPrintRequested(ComparisonPrint print) = 0;

  protected:
    ~IPrintSource() = default;
};

}  // namespace xdsl
