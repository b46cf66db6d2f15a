// CFormPhy: the physical-layer view. It polls the tester's line statistics every 3 seconds
// ("adsl info --stats\r\n") and shows the 24 values of the value map in read-only boxes laid out
// as its template: line state and standard on top, rates, attenuation, margin and power in the
// "Physical info" group, INP and the ATM counters in "Data statistics"; every row has its
// upstream value under "Up" and its downstream value under "Down". Each box is named after the key it
// shows. Created by the view factory inside a child frame; UI thread only; it reports nothing to
// the user: a missing key shows as an empty box, and a silent tester leaves the last values.
#pragma once

#include <QString>
#include <array>
#include <string_view>
#include <vector>

#include "views/polling_form.h"

class QGroupBox;
class QLabel;
class QLineEdit;

namespace xdsl {

class CFormPhy : public CPollingForm {
    Q_OBJECT
  public:
    static constexpr std::string_view kCommand = "adsl info --stats\r\n";

    explicit CFormPhy(const ViewContext& context, QWidget* parent = nullptr);

    // The box that shows `key`, or nullptr.
    QLineEdit* Box(std::string_view key) const;

  protected:
    void OnInitialUpdate() override;
    void OnStatisticsRefresh(uint64_t generation) override;
    void DimValues(bool dimmed) override;

  private:
    // One value box, its key and its text field.
    struct Field {
        std::string_view key;
        QLineEdit* box = nullptr;
        QString text;
    };
    // A label that the first update names.
    struct Caption {
        QLabel* label;
        std::string_view text;
    };

    // Values to controls: every text field into its box.
    void UpdateBoxes();

    std::array<Field, 24> m_fields;
    std::vector<Caption> m_captions;
    QGroupBox* m_physicalGroup = nullptr;
    QGroupBox* m_statisticsGroup = nullptr;
};

}  // namespace xdsl
