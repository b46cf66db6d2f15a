// The channel-bits page on record files: its 512 rows, tokens shown as written and counted by
// their leading integer, and the values that leave the page as it was.
#include "browser/page_record_channel.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "support/record_files.h"
#include "support/temp_folder.h"
#include "ui/bit_chart.h"

namespace xdsl::test {
namespace {

class PageRecordChannelTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_folder.Ok()); }

    // Record n of the file holds the given `channelbits`; record 99 has no section.
    void Load(int number, const std::optional<std::string>& bits) {
        const std::string path = m_folder.File("r.dsl");
        if (bits) {
            ASSERT_TRUE(WriteRecords(path, {{number, {{"status", "Connected"}, {"channelbits", *bits}}}}));
        }
        m_page.LoadChannelBits(path, number);
    }
    QString Value(int row) const { return m_page.List()->item(row, 1)->text(); }

    CTempFolder m_folder;
    CPageRecordChannel m_page;
};

TEST_F(PageRecordChannelTest, HasTheChartAndA512RowListOfChannelAndDash) {
    QTableWidget* list = m_page.List();
    ASSERT_EQ(list->rowCount(), 512);
    ASSERT_EQ(list->columnCount(), 2);
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), "channel");
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), "value");
    // Both columns fill the list: no sideways scrolling, no heading cut.
    EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_GE(list->columnWidth(0), 50);
    EXPECT_GE(list->columnWidth(0), list->horizontalHeader()->sectionSizeHint(0));
    EXPECT_FALSE(list->horizontalHeader()->sectionsClickable());
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    for (int row : {0, 1, 511}) {
        EXPECT_EQ(list->item(row, 0)->text(), QString::number(row + 1));
        EXPECT_EQ(list->item(row, 0)->data(Qt::UserRole).toInt(), 900 + row);
        EXPECT_EQ(Value(row), "-");
    }
    const CDialogUnits& du = m_page.Units();
    EXPECT_EQ(m_page.size(), du.Size(502, 257));
    EXPECT_EQ(m_page.Chart()->geometry(), du.Rect(7, 7, 386, 235));
    EXPECT_EQ(list->geometry(), du.Rect(402, 7, 93, 233));
    EXPECT_EQ(m_page.Chart()->Bits(), &m_page.Bits());
    EXPECT_EQ(m_page.Summary()->geometry(), du.Rect(7, 245, 386, 10));
    EXPECT_EQ(m_page.Summary()->text(), "0 tones \u00b7 0 bits \u00b7 0 kbit/s");
}

TEST_F(PageRecordChannelTest, TokensShowAsWrittenAndCountByTheirLeadingInteger) {
    // A full two-digit bit loading is 1536 characters: every tone is read.
    Load(1, ChannelBitsOf(std::vector<std::string>(512, "15")));
    EXPECT_EQ(m_page.Bits(), std::vector<uint16_t>(512, 15));
    EXPECT_EQ(Value(511), "15");

    // Fewer tokens: the first rows change, the later keep their texts, the chart has only these.
    // (The reader trims the value, so only a later token can start with a blank.)
    Load(2, ChannelBitsOf({"12abc", " 7", "x", "70000"}));
    EXPECT_EQ(m_page.Bits(), (std::vector<uint16_t>{12, 7, 0, 70000 - 65536}));
    EXPECT_EQ(Value(0), "12abc");
    EXPECT_EQ(Value(1), " 7");
    EXPECT_EQ(Value(2), "x");
    EXPECT_EQ(Value(3), "70000");
    EXPECT_EQ(Value(4), "15");
    EXPECT_EQ(m_page.Chart()->Bits(), &m_page.Bits());
    EXPECT_EQ(m_page.Summary()->text(), "3 tones \u00b7 4,483 bits \u00b7 17,932 kbit/s");

    // More than 512 tokens: the extra ones reach the chart only.
    std::vector<std::string> many(600, "3");
    Load(3, ChannelBitsOf(many));
    EXPECT_EQ(m_page.Bits().size(), 600u);
    EXPECT_EQ(Value(511), "3");
}

TEST_F(PageRecordChannelTest, EmptyValueLeavesThePageAndAbsentKeyClearsOnlyTheChart) {
    Load(1, ChannelBitsOf({"5", "6"}));
    // Present but empty: chart and list exactly as they were.
    Load(2, "");
    EXPECT_EQ(m_page.Bits(), (std::vector<uint16_t>{5, 6}));
    EXPECT_EQ(Value(0), "5");
    // No comma, or one at the start: no tones, the list's texts stay.
    for (const char* malformed : {"9", ",4,5,"}) {
        Load(1, ChannelBitsOf({"5", "6"}));
        Load(3, std::string(malformed));
        EXPECT_TRUE(m_page.Bits().empty()) << malformed;
        EXPECT_EQ(Value(0), "5") << malformed;
    }
    // A record without a section reads the default blank: no bars, list kept.
    Load(1, ChannelBitsOf({"5", "6"}));
    Load(99, std::nullopt);
    EXPECT_TRUE(m_page.Bits().empty());
    EXPECT_EQ(Value(1), "6");
    EXPECT_EQ(Value(2), "-");
}

}  // namespace
}  // namespace xdsl::test
