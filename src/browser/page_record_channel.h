// CPageRecordChannel: the "Channel bits chart" page of the record browser. It shows the bit
// loading of one record as a bar chart (CBitChart) and as a 512-row list of tone and value; the
// list shows each token of the file's `channelbits` as it stands, the chart its leading integer,
// and a line under the chart sums them up. "Use as live reference" asks the browser to hold the
// bits shown as the live channel-bit view's reference.
// A value read as empty leaves the page as it was; a record without the key gives a chart without
// bars and leaves the list's texts. Owned by the browser's property sheet; UI thread only; it
// reports nothing.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialog_units.h"
#include "ui/tone_list.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace xdsl {

class CBitChart;

class CPageRecordChannel : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* kCaption = "Channel bits chart";
    static constexpr int kRowCount = kToneRows;
    // The row of tone k (from 1) carries the item data 899 + k, by which it is found.
    static constexpr int kFirstItemData = kToneFirstItemData;

    explicit CPageRecordChannel(QWidget* parent = nullptr);

    // Reads the `channelbits` of record `number` of the file at `path` and shows it.
    void LoadChannelBits(const std::string& path, int number);

    QTableWidget* List() const { return m_list; }
    CBitChart* Chart() const { return m_chart; }
    // The line under the chart: tones in use, total bits and the capacity they carry.
    QLabel* Summary() const { return m_summary; }
    // "Use as live reference": emits UseAsReferenceRequested for the browser to hold Bits().
    QPushButton* UseAsReferenceButton() const { return m_useAsReference; }
    // The bit counts the chart draws, one per token read.
    const std::vector<uint16_t>& Bits() const { return m_bits; }
    const CDialogUnits& Units() const { return m_units; }
    // The template's size, which the property sheet makes room for; the least size of the page.
    QSize sizeHint() const override { return minimumSize(); }

  signals:
    void UseAsReferenceRequested();

  protected:
    // A page larger than its template gives the room to the chart; the list keeps its width at
    // the right edge and grows in height.
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ShowSummary();

    CDialogUnits m_units;
    QTableWidget* m_list = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_useAsReference = nullptr;
    CBitChart* m_chart = nullptr;
    std::vector<uint16_t> m_bits;
};

}  // namespace xdsl
