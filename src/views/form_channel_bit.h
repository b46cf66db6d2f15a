// CFormChannelBit: the channel-bit view. It polls the tester's bit allocation every 3 seconds
// ("adsl info --Bits\r\n") and shows it as a bar chart (CBitChart) and as a 512-row list of tone
// and value, with a summary line under the chart. Each refresh takes one snapshot of the link's
// bit table into the view's own array, which the chart draws; a shorter table leaves the rows past
// its end as they were. "Hold as reference" (a button, and the context menu of the chart and the
// list) keeps the table shown as the main frame's reference: the chart outlines it over the live
// bars, the list gains its "ref" column and the summary shows both and the change, in every
// channel-bit view until "Clear reference". The chart grows with the window (the template's size
// is the least), the list keeps its width at the right. Created by the view factory inside a
// child frame; UI thread only; it reports nothing to the user.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/tone_list.h"
#include "views/polling_form.h"

class QAction;
class QLabel;
class QPushButton;
class QTableWidget;

namespace xdsl {

class CBitChart;

class CFormChannelBit : public CPollingForm {
    Q_OBJECT
  public:
    static constexpr std::string_view kCommand = "adsl info --Bits\r\n";
    static constexpr int kRowCount = kToneRows;
    // Row i carries the item data 900 + i, by which it is found.
    static constexpr int kFirstItemData = kToneFirstItemData;

    explicit CFormChannelBit(const ViewContext& context, QWidget* parent = nullptr);

    QTableWidget* List() const { return m_list; }
    CBitChart* Chart() const { return m_chart; }
    // The line under the chart: tones in use, total bits and the capacity they carry; with a
    // reference held, the reference's too and the change.
    QLabel* Summary() const { return m_summary; }
    QPushButton* HoldButton() const { return m_hold; }
    QPushButton* ClearButton() const { return m_clear; }
    // The same commands on the context menu of the chart and the list.
    QAction* HoldAction() const { return m_holdAction; }
    QAction* ClearAction() const { return m_clearAction; }
    // The list's column of the reference's bits, shown while one is held.
    static constexpr int kReferenceColumn = 2;
    // The view's copy of the bit table, as the chart draws it.
    const std::vector<uint16_t>& Bits() const { return m_bits; }

  protected:
    void OnInitialUpdate() override;
    void OnBitsRefresh() override;
    void DimValues(bool dimmed) override;
    void Relayout(QSize extra) override;

  private:
    void ShowSummary();
    // Holds the bit table shown as the main frame's reference, or clears it.
    void HoldReference();
    void ClearReference();
    // Shows the main frame's reference, or none: the chart's outline, the list's column, the
    // summary and the buttons.
    void ShowReference();
    void ShowReferenceColumn(bool shown);

    QTableWidget* m_list = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_hold = nullptr;
    QPushButton* m_clear = nullptr;
    QAction* m_holdAction = nullptr;
    QAction* m_clearAction = nullptr;
    std::vector<uint16_t> m_reference;  // the view's copy of the reference, as the chart draws it
    QString m_referenceName;
    CBitChart* m_chart = nullptr;
    std::vector<uint16_t> m_bits;
};

}  // namespace xdsl
