// CFormChannelBit: the channel-bit view. It polls the tester's bit allocation every 3 seconds
// ("adsl info --Bits\r\n") and shows it as a bar chart (CBitChart) and as a 512-row list of tone
// and value, with a summary line under the chart. Each refresh takes one snapshot of the link's
// bit table into the view's own array, which the chart draws; a shorter table leaves the rows past its end as they
// were. The chart grows with the window (the template's size is the least), the list keeps its width at the right.
// Created by the view factory inside a child frame; UI thread only; it reports nothing to the user.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/tone_list.h"
#include "views/polling_form.h"

class QLabel;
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
    // The line under the chart: tones in use, total bits and the capacity they carry.
    QLabel* Summary() const { return m_summary; }
    // The view's copy of the bit table, as the chart draws it.
    const std::vector<uint16_t>& Bits() const { return m_bits; }

  protected:
    void OnInitialUpdate() override;
    void OnBitsRefresh() override;
    void DimValues(bool dimmed) override;
    void Relayout(QSize extra) override;

  private:
    void ShowSummary();

    QTableWidget* m_list = nullptr;
    QLabel* m_summary = nullptr;
    CBitChart* m_chart = nullptr;
    std::vector<uint16_t> m_bits;
};

}  // namespace xdsl
