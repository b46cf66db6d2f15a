// The list of tones beside the bit chart, shared by the channel-bit view and the record channel
// page: 512 rows, row i showing tone i + 1 and "-" until a value comes, carrying the item data
// 900 + i by which the row is found (never by its position). UI thread only.
#pragma once

#include <QString>
#include <vector>

class QTableWidget;

namespace xdsl {

inline constexpr int kToneRows = 512;
inline constexpr int kToneFirstItemData = 900;
inline constexpr int kToneChannelColumn = 0;
inline constexpr int kToneValueColumn = 1;

// A list in report style: single selection, no editing or sorting, headings left-aligned that take
// no clicks, and a plain cell painter, since 512 rows repaint at every refresh.
QTableWidget* CreateToneList();
// Grid lines and full-row selection, the two columns with their headings (the channel column
// `channelWidth` wide or as wide as its heading, the value column taking the rest of the width, so
// that the list never scrolls sideways), and the 512 rows, replacing any rows the list held.
void FillToneList(QTableWidget* list, const QString& channelHeading, int channelWidth, const QString& valueHeading);
// The row of each tone (index: item data less 900), -1 where no row carries it.
std::vector<int> ToneRowsByItemData(const QTableWidget* list);

}  // namespace xdsl
