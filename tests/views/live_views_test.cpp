// Both live views polling the simulated tester over a pseudo-terminal through the real link
// threads: the boxes and rows show what the tester sent, an idle line, a tester that is not ready,
// and a new view discarding what the previous one queued.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>
#include <sstream>

#include "app/gui_helpers.h"
#include "app/view_factory.h"
#include "link/link_threads.h"
#include "link/stats_keys.h"
#include "support/link_state_seam.h"
#include "support/sim_process.h"
#include "ui/bit_chart.h"
#include "view_fixture.h"
#include "views/form_channel_bit.h"
#include "views/form_phy.h"

#ifdef XDSLTM_SIM_PATH

namespace xdsl::test {
namespace {

using namespace std::chrono_literals;

// The details of the simulated tester's log entries of one kind ("TX TEXT", "RX LINE"),
// unescaped, oldest first.
std::vector<std::string> Logged(const std::string& logPath, const std::string& kind) {
    // A log that can't be opened yields no lines, so the result is then an empty vector rather
    // than an error.
    std::ifstream log(logPath);
    std::vector<std::string> texts;
    // The spaces on both sides make the kind match as whole words. The first match in a line
    // counts, and the detail runs from there to the end of the line.
    const std::string marker = " " + kind + " ";
    for (std::string line; std::getline(log, line);) {
        size_t at = line.find(marker);
        if (at == std::string::npos) {
            continue;
        }
        std::string text;
        for (size_t i = at + marker.size(); i < line.size(); ++i) {
            // Ordinary characters pass through, and so does a backslash that ends the line, as
            // nothing follows it to be escaped.
            if (line[i] != '\\' || i + 1 == line.size()) {
                text += line[i];
                continue;
            }
            // Stepping past the backslash uses up the escaped character too. An escaped backslash
            // followed by n therefore gives a backslash and a plain n, not a newline.
            char c = line[++i];
            if (c == 'r' || c == 'n' || c == 't') {
                text += c == 'r' ? '\r' : c == 'n' ? '\n' : '\t';
            } else if (c == 'x' && i + 2 < line.size()) {
                // The bound above guarantees two characters after the x, so \x0d becomes the one
                // byte 13. i then stands on the second digit and the loop's own step moves past
                // it.
                text += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                text += c;
            }
        }
        texts.push_back(text);
    }
    return texts;
}

// The last reply the tester sent to `command`.
std::string LastReply(const std::string& logPath, const std::string& command) {
    std::string last;
    for (const std::string& text : Logged(logPath, "TX TEXT")) {
        // rfind with position 0 can match only at the start, so this is a prefix test. Later
        // matches overwrite earlier ones, and the result stays empty if the command was never
        // answered.
        if (text.rfind(command, 0) == 0) {
            last = text;
        }
    }
    return last;
}

// The words after `label` on its line of the reply.
std::vector<std::string> Columns(const std::string& reply, const std::string& label) {
    std::vector<std::string> words;
    size_t at = reply.find(label);
    if (at == std::string::npos) {
        return words;
    }
    // With "SNR (dB): 11.3 10.0" this leaves "11.3 10.0", which splits into two words. On a last
    // line without a newline, find gives npos, the count becomes huge and substr stops at the end
    // of the reply.
    std::istringstream line(reply.substr(at + label.size(), reply.find('\n', at) - at - label.size()));
    for (std::string word; line >> word;) {
        words.push_back(word);
    }
    return words;
}

// Owns the simulated tester and the open view, and knows the path of the tester's log. A test
// calls Connect and then Open, advances m_timers so that the view polls, and waits in real time
// for the answer, because the link threads and the tester process run on their own. The log then
// tells what was really sent, so expected values come from there and not from constants.
class LiveViewsTest : public ViewTest {
  protected:
    void TearDown() override {
        // The view was created with the base fixture's m_context, so it has to go before the base
        // is torn down.
        m_view.reset();
        ViewTest::TearDown();
    }

    // Starts the tester with `args` and a log, connects the link to it and marks it ready.
    void Connect(std::vector<std::string> args, bool ready = true) {
        // The test's name is part of the path, so tests don't read each other's logs. A second
        // Connect within one test uses the same path again.
        m_log = std::string(::testing::TempDir()) + "xdsltm_live_views_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
        args.insert(args.end(), {"--log", m_log});
        m_sim = std::make_unique<CSimProcess>(args);
        // A failing ASSERT leaves Connect, not the test that called it.
        ASSERT_TRUE(m_sim->Ok());
        ASSERT_TRUE(StartLinkThreads());
        ASSERT_TRUE(OpenLinkPort(m_sim->Device()));
        test::SetLinkReady(ready ? 1 : 0);
    }

    void Open(int viewType) {
        // Destroyed in a step of its own: passing the new view straight to reset would create it
        // while the old one still existed.
        m_view.reset();
        m_view.reset(CreateFormView(viewType, m_context, nullptr));
        ASSERT_NE(m_view, nullptr);
        m_view->show();
    }
    // Null when the other kind of view is open. Box uses the result unchecked, so it may be called
    // only while the physical view is open.
    CFormPhy* Phy() const { return dynamic_cast<CFormPhy*>(m_view.get()); }
    CFormChannelBit* Bits() const { return dynamic_cast<CFormChannelBit*>(m_view.get()); }
    QString Box(std::string_view key) const { return Phy()->Box(key)->text(); }

    std::unique_ptr<CSimProcess> m_sim;
    std::string m_log;
    std::unique_ptr<QWidget> m_view;
};

TEST_F(LiveViewsTest, PhysicalViewShowsWhatTheTesterSentEachUnderItsOwnDirection) {
    Connect({"--line", "showtime-interleaved"});
    Open(ViewPhysical);
    // Three seconds is one poll interval; the last test sees 9 s queue three blocks.
    m_timers.Advance(3s);
    ASSERT_TRUE(WaitUntil([&] { return !Box("status").isEmpty(); }, 10s));

    std::string reply = LastReply(m_log, "adsl info --stats");
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(Box("status"), "Connected");
    EXPECT_EQ(Box("mode"), QString::fromStdString(Columns(reply, "Mode:").at(0)));
    struct Row {
        const char* label;  // as the tester prints it, Down then Up
        std::string_view downKey;
        std::string_view upKey;
    };
    const Row rows[] = {
        {"SNR (dB):", "zaosheng_dn", "zaosheng_up"},
        {"Attn(dB):", "shuaijian_dn", "shuaijian_up"},
        {"Pwr(dBm):", "power_dn", "power_up"},
        {"Max(Kbps):", "max_dn", "max_up"},
        {"Rate (Kbps):", "jiaozhi_dn", "jiaozhi_up"},
        {"HEC:", "hec_dn", "hec_up"},
        {"OCD:", "ocd_dn", "ocd_up"},
        {"LCD:", "lcd_dn", "lcd_up"},
        {"INP:", "inp_dn", "inp_up"},
        {"delay:", "delay_dn", "delay_up"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<std::string> columns = Columns(reply, row.label);
        // Exactly two words are needed, or the indexes 0 for Down and 1 for Up would not mean what
        // the table of rows says.
        ASSERT_EQ(columns.size(), 2u);
        EXPECT_EQ(Box(row.downKey), QString::fromStdString(columns[0]));
        EXPECT_EQ(Box(row.upKey), QString::fromStdString(columns[1]));
        // The Up column is the left one in both groups.
        EXPECT_LT(Phy()->Box(row.upKey)->x(), Phy()->Box(row.downKey)->x());
    }
    // The interleaved path is in use: the fast path's boxes show 0.
    EXPECT_EQ(Box("kuaisu_up"), "0");
    EXPECT_EQ(Box("kuaisu_dn"), "0");
    EXPECT_EQ(Phy()->Box("power_up")->x(), Phy()->Box("zaosheng_up")->x());
    EXPECT_EQ(Phy()->Box("power_dn")->x(), Phy()->Box("zaosheng_dn")->x());
    // If both directions had the same power, the comparisons above could not tell a swapped pair
    // of boxes from a correct one.
    EXPECT_NE(Box("power_dn"), Box("power_up"));
}

TEST_F(LiveViewsTest, ValuesStayDimmedUnderTheirTimeWhenTheLinkStopsBeingReady) {
    enum Cause { Disconnected, TesterKilled };
    // Four passes, each with its own tester. The view of one pass stays until Open replaces it in
    // the next.
    for (int viewType : {ViewPhysical, ViewChannelBits}) {
        for (Cause cause : {Disconnected, TesterKilled}) {
            SCOPED_TRACE(::testing::Message()
                         << "view " << viewType << (cause == Disconnected ? " Disconnect" : " killed"));
            Connect({"--line", "showtime-interleaved"});
            Open(viewType);
            auto* form = dynamic_cast<CPollingForm*>(m_view.get());
            ASSERT_NE(form, nullptr);
            // A value widget and what it shows.
            QWidget* values = viewType == ViewPhysical ? static_cast<QWidget*>(Phy()->Box("max_dn")) : Bits()->List();
            // Reads the widget anew at each call, so the text before the loss can be compared with
            // the text after it. For the channel bits it is row 100 of the bits column.
            auto shown = [&] {
                return viewType == ViewPhysical ? Box("max_dn") : Bits()->List()->item(100, 1)->text();
            };
            m_timers.Advance(3s);
            ASSERT_TRUE(WaitUntil(
                [&] { return viewType == ViewPhysical ? !Box("status").isEmpty() : !Bits()->Bits().empty(); }, 10s));
            // Text and palette are copied while the link is up; both are the yardstick for the
            // dimmed state and for the recovery further down.
            const QString before = shown();
            const QPalette livePalette = values->palette();
            const QColor liveText = livePalette.color(QPalette::Active, QPalette::Text);
            EXPECT_FALSE(form->ShowsOldValues());
            EXPECT_TRUE(form->OldValuesLine()->isHidden());

            // The lost tester's error box is answered once it comes.
            CMessageBoxAnswer lost(QMessageBox::Ok);
            if (cause == Disconnected) {
                Link().Disconnect();
            } else {
                ASSERT_EQ(kill(m_sim->Pid(), SIGKILL), 0);
                // Waits for the box as well as for the link state, so that the box has come while
                // its answerer is still in scope.
                ASSERT_TRUE(WaitUntil([&] { return !Link().IsReady() && lost.Seen().shown; }, 10s));
            }
            m_timers.Advance(3s);
            EXPECT_TRUE(form->ShowsOldValues());
            QLabel* line = form->OldValuesLine();
            EXPECT_TRUE(line->isVisible());
            // The pattern is anchored at both ends, so the line may hold nothing else. The time
            // itself can be any, since it depends on when the test runs.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^Not connected: values from \\d\\d:\\d\\d:\\d\\d$"))
                            .match(line->text())
                            .hasMatch())
                << line->text().toStdString();
            QWidget* top = viewType == ViewPhysical ? static_cast<QWidget*>(Phy()->Box("status")) : Bits()->Chart();
            EXPECT_LE(line->geometry().bottom(), top->geometry().top());
            // A line narrower than its size hint would cut the text off.
            EXPECT_GE(line->width(), line->sizeHint().width());
            // The values stay, in the dimmed colour.
            EXPECT_EQ(shown(), before);
            // Dimming shows as the Disabled text colour in the Active group, which is why both
            // groups are compared and not whether the widget is enabled.
            EXPECT_NE(values->palette().color(QPalette::Active, QPalette::Text), liveText);
            EXPECT_EQ(values->palette().color(QPalette::Active, QPalette::Text),
                      values->palette().color(QPalette::Disabled, QPalette::Text));
            if (viewType == ViewChannelBits) {
                EXPECT_TRUE(Bits()->Chart()->IsDimmed());
            }
            // Connected again, the values look as they did before, boxes and all.
            Link().Disconnect();
            // Open is not called again: the same view has to recover when a new tester answers.
            Connect({"--line", "showtime-interleaved"});
            m_timers.Advance(3s);
            ASSERT_TRUE(WaitUntil([&] { return !form->ShowsOldValues(); }, 10s));
            EXPECT_TRUE(values->palette() == livePalette);
            EXPECT_EQ(values->palette().color(QPalette::Base), livePalette.color(QPalette::Base));
            Link().Disconnect();
        }
    }
}

TEST_F(LiveViewsTest, IdleLineShowsLinkingDashAndZeros) {
    Connect({"--line", "idle"});
    Open(ViewPhysical);
    m_timers.Advance(3s);
    ASSERT_TRUE(WaitUntil([&] { return !Box("status").isEmpty(); }, 10s));
    EXPECT_EQ(Box("status"), "linking");
    EXPECT_EQ(Box("mode"), "-");
    // Apart from the two text values checked above, an idle line leaves a zero in each box, not an
    // empty one.
    for (std::string_view key : kStatsKeys) {
        if (key != "status" && key != "mode") {
            EXPECT_EQ(Box(key), "0") << key;
        }
    }
}

TEST_F(LiveViewsTest, ChannelBitViewShowsTheTonesTheTesterSent) {
    Connect({"--line", "showtime-fast"});
    Open(ViewChannelBits);
    m_timers.Advance(3s);
    ASSERT_TRUE(WaitUntil([&] { return !Bits()->Bits().empty(); }, 10s));

    std::string reply = LastReply(m_log, "adsl info --Bits");
    std::vector<uint16_t> sent;
    std::istringstream lines(reply.substr(reply.find("Bit Allocation")));
    std::string header;
    // The heading goes first, as the number pairs start on the line after it.
    std::getline(lines, header);
    // Extraction stops at the first text that is not a number. Tones must come as 0, 1, 2 and so
    // on without a hole, because the index in sent stands for the tone afterwards.
    for (int tone, bits; lines >> tone >> bits;) {
        ASSERT_EQ(tone, static_cast<int>(sent.size()));
        sent.push_back(static_cast<uint16_t>(bits));
    }
    ASSERT_EQ(sent.size(), 512u);
    EXPECT_EQ(Bits()->Bits(), sent);
    for (int row = 0; row < 512; ++row) {
        ASSERT_EQ(Bits()->List()->item(row, 1)->text(), QString::number(sent[static_cast<size_t>(row)])) << row;
    }
    // With all tones at 0 the comparisons above would prove little, so at least one must carry
    // bits.
    EXPECT_GT(*std::max_element(sent.begin(), sent.end()), 0);
}

TEST_F(LiveViewsTest, ReferenceHeldFromTheTesterOutlivesTheViewAndIsComparedWithEachRefresh) {
    Connect({"--line", "showtime-fast"});
    Open(ViewChannelBits);
    m_timers.Advance(3s);
    ASSERT_TRUE(WaitUntil([&] { return !Bits()->Bits().empty(); }, 10s));
    const std::vector<uint16_t> held = Bits()->Bits();
    Bits()->HoldAction()->trigger();
    // The reference is kept by the frame and not by the view, which is what lets it survive the
    // two Open calls that follow.
    ASSERT_EQ(m_frame.LiveReference().Bits(), held);

    // Another function, then the channel bits again: the reference is there before any refresh.
    Open(ViewPhysical);
    Open(ViewChannelBits);
    QApplication::processEvents();
    // The third column exists only while a reference is held; after the clear button the count is
    // back to 2.
    ASSERT_EQ(Bits()->List()->columnCount(), 3);
    // Both ends of the table and one row in between stand for all 512.
    for (int row : {0, 100, 511}) {
        EXPECT_EQ(Bits()->List()->item(row, CFormChannelBit::kReferenceColumn)->text(),
                  QString::number(held[static_cast<size_t>(row)]));
    }
    m_timers.Advance(3s);
    ASSERT_TRUE(WaitUntil([&] { return !Bits()->Bits().empty(); }, 10s));
    const QString summary = Bits()->Summary()->text();
    EXPECT_TRUE(summary.startsWith("live ")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("ref ")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("\nchange ")) << summary.toStdString();
    EXPECT_EQ(*Bits()->Chart()->Overlay(), held);
    Bits()->ClearButton()->click();
    EXPECT_FALSE(m_frame.LiveReference().IsHeld());
    EXPECT_EQ(Bits()->List()->columnCount(), 2);
}

TEST_F(LiveViewsTest, NothingIsQueuedWhileTheTesterIsNotReady) {
    Connect({}, false);
    Open(ViewPhysical);
    // Time for twenty polls at 3 s each, so an empty queue means that they were withheld, not that
    // none was due.
    m_timers.Advance(60s);
    EXPECT_EQ(Link().SendQueueCount(), 0u);
    // Real time this time: had a block slipped out to the link, it would now reach the tester's
    // log.
    RunEvents(700ms);  // longer than a send cycle
    for (const std::string& line : Logged(m_log, "RX LINE")) {
        EXPECT_EQ(line.find("adsl info"), std::string::npos) << line;
    }
    EXPECT_TRUE(Box("status").isEmpty());
}

TEST_F(LiveViewsTest, OpeningAViewDiscardsWhatThePreviousOneQueued) {
    Connect({});
    Open(ViewPhysical);
    // Hold the sending while the views change, so no block leaves in between.
    test::SetLinkConnected(0);
    m_timers.Advance(9s);
    // One block for each 3 s of the 9 s. Without this check the empty queue after the next Open
    // would prove nothing.
    EXPECT_EQ(Link().SendQueueCount(), 3u);
    Open(ViewChannelBits);
    EXPECT_EQ(Link().SendQueueCount(), 0u);
    test::SetLinkConnected(1);
    m_timers.Advance(3s);
    ASSERT_TRUE(WaitUntil([&] { return !Bits()->Bits().empty(); }, 10s));
    std::vector<std::string> received = Logged(m_log, "RX LINE");
    // The log confirms it from the tester's side: the three blocks were dropped, not sent once the
    // link was back. The count for the bits is a minimum, as more than one poll may have arrived.
    EXPECT_EQ(std::count(received.begin(), received.end(), "adsl info --stats"), 0);
    EXPECT_GE(std::count(received.begin(), received.end(), "adsl info --Bits"), 1);
}

}  // namespace
}  // namespace xdsl::test

#endif
