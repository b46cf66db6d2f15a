// CPageRecordPhy: the "Physical Info" page of the record browser. It shows the 24 line values of
// one record of a record file in read-only boxes: state and standard on top, rates, attenuation,
// noise margin and output power in "Physical info", INP, the ATM counters and the delay in "Data
// statistics"; every row has its upstream value under "Up" and its downstream value under "Down".
// Each box is named after the key it shows. Owned by the browser's property sheet; UI thread
// only. It reports nothing: a missing file or record shows "-" for state and standard and empty
// boxes elsewhere. With a qualification profile active, the checked values' boxes show their
// verdicts and a pane below the groups shows the profile's.
#pragma once

#include <QWidget>
#include <array>
#include <string>
#include <string_view>

#include "history/line_sample.h"
#include "records/record_format.h"
#include "ui/dialog_units.h"

class QLabel;
class QLineEdit;

namespace xdsl {

class CPageRecordPhy : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* kCaption = "Physical Info";

    explicit CPageRecordPhy(QWidget* parent = nullptr);

    // Reads record `number` of the file at `path` (each value cut to 29 characters) and shows it.
    void LoadPhysicalInfo(const std::string& path, int number);

    // The box that shows `key`, or nullptr.
    QLineEdit* Box(std::string_view key) const;
    // The pane that shows the active qualification profile's verdict (hidden when none is active).
    QLabel* VerdictPane() const { return m_verdictPane; }
    const CDialogUnits& Units() const { return m_units; }
    // The template's size, which the property sheet makes room for.
    QSize sizeHint() const override { return minimumSize(); }

  private:
    // The active profile's verdict on the record shown.
    void ShowVerdictMarks();

    CDialogUnits m_units;
    QLabel* m_verdictPane = nullptr;
    LineValues m_values;  // the record's, as its page shows them
    // Box i shows kRecordKeys[i].
    std::array<QLineEdit*, kRecordTextKeyCount> m_boxes{};
};

}  // namespace xdsl
