// The channel-bit view in-process: its list, the refresh from the bit table (shorter, empty and
// longer tables, the scroll position, rows found by item data, one snapshot per refresh) and its
// poll.
#include "views/form_channel_bit.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "charts/bit_chart_painter.h"
#include "link/link_events.h"
#include "platform/window_registry.h"
#include "support/fake_line_history.h"
#include "support/link_state_seam.h"
#include "ui/bit_chart.h"
#include "view_fixture.h"

namespace xdsl::test {
namespace {

using namespace std::chrono_literals;

class FormChannelBitTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        m_view = std::make_unique<CFormChannelBit>(m_context);
        m_view->show();
        QApplication::processEvents();  // lays the list out, so its scroll range is known
    }
    void TearDown() override {
        m_view.reset();
        ViewTest::TearDown();
    }

    void Refresh(std::vector<uint16_t> bits) {
        Link().ReplaceBits(std::move(bits));
        DeliverBitsRefresh(m_view->Window());
    }
    QString Value(int row) const { return m_view->List()->item(row, 1)->text(); }

    std::unique_ptr<CFormChannelBit> m_view;
};

TEST_F(FormChannelBitTest, EachBitTableRefreshGoesToTheLineHistory) {
    CFakeLineHistory history;
    m_context.history = &history;
    CFormChannelBit view(m_context);
    Link().ReplaceBits({0, 5, 9});
    DeliverBitsRefresh(view.Window());
    const uint8_t frame[] = {0x7E, 0x10, 0x02};
    DeliverLinkFrame(view.Window(), std::span<const uint8_t>(frame, 3));
    EXPECT_EQ(history.BitsHandedOn(), (std::vector<std::vector<uint16_t>>{{0, 5, 9}}));
}

TEST_F(FormChannelBitTest, FirstUpdateMakes512RowsOfToneAndDashWithTheirItemData) {
    QTableWidget* list = m_view->List();
    ASSERT_EQ(list->rowCount(), 512);
    ASSERT_EQ(list->columnCount(), 2);
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), "Channel");
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), "value");
    EXPECT_GE(list->columnWidth(0), 60);
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(list->isSortingEnabled());
    for (int row : {0, 1, 255, 511}) {
        EXPECT_EQ(list->item(row, 0)->text(), QString::number(row + 1));
        EXPECT_EQ(list->item(row, 0)->data(Qt::UserRole).toInt(), 900 + row);
        EXPECT_EQ(Value(row), "-");
    }
    // Placed as the template places them, the chart with no bars yet.
    const CDialogUnits& du = m_view->Units();
    EXPECT_EQ(m_view->Chart()->geometry(), du.Rect(65, 42, 426, 361));
    EXPECT_EQ(list->geometry(), du.Rect(514, 43, 90, 360));
    EXPECT_EQ(m_view->Chart()->Bits(), &m_view->Bits());
    EXPECT_TRUE(m_view->Bits().empty());
}

TEST_F(FormChannelBitTest, ChartGrowsWithTheWindowAndTheListKeepsItsPlaceAndFitsItsColumns) {
    const CDialogUnits& du = m_view->Units();
    const QSize least = du.Size(625, 432);  // the template and the summary under the chart
    const QRect chart = du.Rect(65, 42, 426, 361);
    const QRect list = du.Rect(514, 43, 90, 360);
    struct Case {
        QSize window;
        QSize extra;  // of the form over the template
    };
    const Case cases[] = {
        {least, {0, 0}},
        {least + QSize(300, 200), {300, 200}},
        {least + QSize(900, 40), {900, 40}},
        {least - QSize(100, 100), {0, 0}},  // smaller: the form keeps its least size and scrolls
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.window.width() << "x" << c.window.height());
        m_view->resize(c.window);
        QApplication::processEvents();
        EXPECT_EQ(m_view->Form()->size(), least + c.extra);
        EXPECT_EQ(m_view->Chart()->geometry(), chart.adjusted(0, 0, c.extra.width(), c.extra.height()));
        EXPECT_EQ(m_view->List()->geometry(), list.translated(c.extra.width(), 0).adjusted(0, 0, 0, c.extra.height()));
        // The summary line under the chart, as wide as it.
        EXPECT_EQ(m_view->Summary()->geometry(),
                  du.Rect(65, 407, 426, 20).translated(0, c.extra.height()).adjusted(0, 0, c.extra.width(), 0));
        // The plot area has at least one pixel per tone and takes the chart's extra width.
        const QRect client = m_view->Chart()->ClientRect();
        const BitChartGeometry g = ChartGeometry(client.width(), client.height(), ChartScale::Stretched);
        EXPECT_GE(g.tones.width, 512);
        EXPECT_EQ(g.ToneAxisEnd(), std::max(550, client.width() - BitChartGeometry::kRightMargin + 8));
        // Both columns fill the list: no sideways scrolling, no heading cut.
        QTableWidget* tones = m_view->List();
        EXPECT_FALSE(tones->horizontalScrollBar()->isVisible());
        EXPECT_EQ(tones->columnWidth(0) + tones->columnWidth(1), tones->viewport()->width());
        for (int column : {0, 1}) {
            EXPECT_GE(tones->columnWidth(column), tones->horizontalHeader()->sectionSizeHint(column)) << column;
        }
    }
}

TEST_F(FormChannelBitTest, RefreshesShowEachReplyAndAShorterOneLeavesTheRowsBeyondIt) {
    std::vector<uint16_t> full(512);
    for (size_t i = 0; i < full.size(); ++i) {
        full[i] = static_cast<uint16_t>(i % 16);
    }
    full[0] = 65535;
    Refresh(full);
    EXPECT_EQ(Value(0), "65535");  // the row labelled 1 is tone 0
    EXPECT_EQ(Value(37), "5");
    EXPECT_EQ(Value(511), "15");
    EXPECT_EQ(m_view->Bits(), full);
    EXPECT_EQ(m_view->Summary()->text(), "481 tones \u00b7 69,375 bits \u00b7 277,500 kbit/s");

    // Fewer entries: the rows past them keep their values, the chart draws only the new ones.
    Refresh(std::vector<uint16_t>(100, 7));
    EXPECT_EQ(Value(99), "7");
    EXPECT_EQ(Value(100), "4");
    EXPECT_EQ(Value(511), "15");
    EXPECT_EQ(m_view->Bits().size(), 100u);
    EXPECT_EQ(m_view->Chart()->Bits(), &m_view->Bits());

    // An empty table changes no row and leaves the chart without bars.
    Refresh({});
    EXPECT_EQ(Value(0), "7");
    EXPECT_TRUE(m_view->Bits().empty());

    // More than 512 entries: every row, and all of them in the chart's array.
    Refresh(std::vector<uint16_t>(600, 3));
    EXPECT_EQ(Value(0), "3");
    EXPECT_EQ(Value(511), "3");
    EXPECT_EQ(m_view->Bits().size(), 600u);
}

TEST_F(FormChannelBitTest, RowsAreFoundByItemDataAndTheScrollPositionIsKept) {
    QTableWidget* list = m_view->List();
    // Swap the item data of the first two rows: values follow the data, not the position.
    list->item(0, 0)->setData(Qt::UserRole, 901);
    list->item(1, 0)->setData(Qt::UserRole, 900);
    QScrollBar* scroll = list->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 200);
    scroll->setValue(200);
    Refresh({10, 11, 12});
    EXPECT_EQ(Value(0), "11");
    EXPECT_EQ(Value(1), "10");
    EXPECT_EQ(Value(2), "12");
    EXPECT_EQ(scroll->value(), 200);
    EXPECT_TRUE(list->viewport()->updatesEnabled());
}

TEST_F(FormChannelBitTest, EachRefreshTakesOneWholeTableWhileTheReceiveThreadRefillsIt) {
    // Another thread keeps replacing the table with uniform ones; a refresh must never mix two.
    Link().ReplaceBits(std::vector<uint16_t>(512, 0));
    std::atomic<bool> stop{false};
    std::thread refiller([&] {
        for (uint16_t k = 0; !stop; k = static_cast<uint16_t>((k + 1) % 16)) {
            Link().ReplaceBits(std::vector<uint16_t>(512, k));
        }
    });
    int mixed = 0;
    for (int i = 0; i < 200; ++i) {
        DeliverBitsRefresh(m_view->Window());
        const std::vector<uint16_t>& bits = m_view->Bits();
        bool whole = bits.size() == 512 && std::count(bits.begin(), bits.end(), bits[0]) == 512 &&
                     Value(511) == QString::number(bits[0]);
        mixed += whole ? 0 : 1;
    }
    stop = true;
    refiller.join();
    EXPECT_EQ(mixed, 0);
}

TEST_F(FormChannelBitTest, PollQueuesTheBitsCommandOnlyWhileReady) {
    CPtyPair& tester = OpenTesterPort();
    m_timers.Advance(30s);
    EXPECT_EQ(Link().SendQueueCount(), 0u);
    test::SetLinkReady(1);
    m_timers.Advance(3s);
    ASSERT_EQ(Link().SendQueueCount(), 1u);
    Link().SendNext();
    std::vector<uint8_t> sent = tester.ReadMaster(18, 2s);
    EXPECT_EQ(std::string(sent.begin(), sent.end()), "adsl info --Bits\r\n");
    EXPECT_TRUE(tester.ReadMaster(1, 100ms).empty());
}

TEST_F(FormChannelBitTest, HeldReferenceIsOverlaidListedAndSummedAndOutlivesTheView) {
    EXPECT_FALSE(m_view->HoldButton()->isEnabled());  // nothing to hold yet
    EXPECT_FALSE(m_view->ClearButton()->isEnabled());
    EXPECT_EQ(m_view->Chart()->actions(), (QList<QAction*>{m_view->HoldAction(), m_view->ClearAction()}));
    EXPECT_EQ(m_view->List()->actions(), m_view->Chart()->actions());
    Refresh({0, 8, 10, 10});
    ASSERT_TRUE(m_view->HoldButton()->isEnabled());
    m_view->HoldButton()->click();
    const CLiveReference& reference = m_frame.LiveReference();
    ASSERT_TRUE(reference.IsHeld());
    EXPECT_EQ(reference.Bits(), (std::vector<uint16_t>{0, 8, 10, 10}));
    EXPECT_TRUE(reference.Name().startsWith("held "));
    EXPECT_TRUE(m_view->ClearButton()->isEnabled());

    // The line changes: the live bars under the reference's outline, both in the list and summed.
    Refresh({2, 8, 0});
    QTableWidget* list = m_view->List();
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->horizontalHeaderItem(CFormChannelBit::kReferenceColumn)->text(), "ref");
    EXPECT_EQ(list->item(0, 1)->text(), "2");
    EXPECT_EQ(list->item(0, CFormChannelBit::kReferenceColumn)->text(), "0");
    EXPECT_EQ(list->item(3, CFormChannelBit::kReferenceColumn)->text(), "10");
    EXPECT_EQ(list->item(4, CFormChannelBit::kReferenceColumn)->text(), "-");
    EXPECT_EQ(*m_view->Chart()->Overlay(), reference.Bits());
    EXPECT_EQ(m_view->Summary()->text(),
              "live 2 tones \u00b7 10 bits \u00b7 40 kbit/s      ref 3 tones \u00b7 28 bits "
              "\u00b7 112 kbit/s\nchange -1 tones \u00b7 -18 bits \u00b7 -72 kbit/s");
    QTest::keyClick(m_view->Chart(), Qt::Key_End);
    EXPECT_EQ(m_view->Chart()->CursorLabel(), (QStringList{"Channel 4", "live: no value", "ref: 10 bits"}));

    // A new view (the function closed and opened again) shows the main frame's reference.
    m_view = std::make_unique<CFormChannelBit>(m_context);
    m_view->show();
    QApplication::processEvents();
    EXPECT_EQ(m_view->List()->columnCount(), 3);
    EXPECT_EQ(m_view->List()->item(2, CFormChannelBit::kReferenceColumn)->text(), "10");
    ASSERT_NE(m_view->Chart()->Overlay(), nullptr);

    // The context menu's entry clears it: the list, the chart and the summary as before.
    m_view->ClearAction()->trigger();
    EXPECT_FALSE(m_frame.LiveReference().IsHeld());
    EXPECT_EQ(m_view->List()->columnCount(), 2);
    EXPECT_EQ(m_view->Chart()->Overlay(), nullptr);
    EXPECT_EQ(m_view->Summary()->text(), "0 tones \u00b7 0 bits \u00b7 0 kbit/s");
    EXPECT_FALSE(m_view->ClearButton()->isEnabled());
}

}  // namespace
}  // namespace xdsl::test
