// CFormPhy: the physical-layer view. It polls the tester's line statistics every 3 seconds
// ("adsl info --stats\r\n") and shows the 24 values of the value map in read-only boxes laid out
// as its template: line state and standard on top, rates, attenuation, margin and power in the
// "Physical info" group, INP and the ATM counters in "Data statistics"; every row has its
// upstream value under "Up" and its downstream value under "Down". Each box is named after the key it
// shows. With a qualification profile active, the checked values' boxes show their verdicts and a
// pane above the state shows the profile's. Created by the view factory inside a child frame; UI
// thread only; it reports nothing to the user: a missing key shows as an empty box, and a silent
// tester leaves the last values.
#pragma once

#include <QString>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "history/line_sample.h"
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
    // The pane that shows the active qualification profile's verdict (hidden when none is active).
    QLabel* VerdictPane() const { return m_verdictPane; }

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
    // The active profile's verdict on the last refresh; nothing before the first.
    void ShowVerdictMarks();

    std::array<Field, 24> m_fields;
    std::vector<Caption> m_captions;
    QGroupBox* m_physicalGroup = nullptr;
    QGroupBox* m_statisticsGroup = nullptr;
    QLabel* m_verdictPane = nullptr;
    std::optional<LineValues> m_values;  // the last refresh's, for the verdict
};

}  // namespace xdsl
