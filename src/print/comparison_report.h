// The printed comparison of two records: one page with the title, the two records' names, ruled
// tables of the 24 values of both with B - A (marked better or worse) laid out as the test report's, the summary of
// both bit loadings and their change, and the chart with A's bars and B's outline. Printed with the test report's fonts
// and margins through the same devices; Widget-free, needs a QGuiApplication; runs on the thread that prints.
#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QString>

#include "print/report_device.h"
#include "records/report_labels.h"

namespace xdsl {

struct RecordComparison;

// The title of the printed comparison.
inline constexpr const char* kComparisonTitle = "Record Comparison";

// Prints `comparison` of the records named `nameA` and `nameB` ("file · No.N") on `device` as
// one page; false when the device could not start or end the job.
bool PrintComparisonReport(IReportDevice& device, const RecordComparison& comparison, const QString& nameA,
                           const QString& nameB, const ReportLabels& labels);
// The same into a PDF document held in `pdf` (emptied first), on the paper of `layout`.
bool PrintComparisonReportPdf(const RecordComparison& comparison, const QString& nameA, const QString& nameB,
                              const ReportLabels& labels, const QPageLayout& layout, QByteArray& pdf);

}  // namespace xdsl
