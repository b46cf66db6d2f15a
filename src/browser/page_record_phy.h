// CPageRecordPhy: the "Physical Info" page of the record browser. It shows the 24 line values of
// one record of a record file in read-only boxes: state and standard on top, rates, attenuation,
// noise margin and output power in "Physical info", INP, the ATM counters and the delay in "Data
// statistics"; every row has its upstream value under "Up" and its downstream value under "Down".
// Each box is named after the key it shows. Owned by the browser's property sheet; UI thread
// only. It reports nothing: a missing file or record shows "-" for state and standard and empty
// boxes elsewhere.
#pragma once

#include <QWidget>
#include <array>
#include <string>
#include <string_view>

#include "records/record_format.h"
#include "ui/dialog_units.h"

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
    const CDialogUnits& Units() const { return m_units; }
    // The template's size, which the property sheet makes room for.
    QSize sizeHint() const override { return minimumSize(); }

  private:
    CDialogUnits m_units;
    // Box i shows kRecordKeys[i].
    std::array<QLineEdit*, kRecordTextKeyCount> m_boxes{};
};

}  // namespace xdsl
