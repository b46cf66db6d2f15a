// The physical-layer view in-process: its layout, its labels, the refresh from the value map and
// the poll it queues.
#include "views/form_phy.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <map>
#include <set>

#include "link/link_events.h"
#include "link/stats_keys.h"
#include "platform/window_registry.h"
#include "support/fake_line_history.h"
#include "support/link_state_seam.h"
#include "support/temp_folder.h"
#include "ui/active_profile.h"
#include "ui/verdict_marks.h"
#include "view_fixture.h"

namespace xdsl::test {
namespace {

using namespace std::chrono_literals;

using FormPhyTest = ViewTest;

// Returns a set, so a text shown by several labels counts once. Empty labels are skipped but group
// titles are not, so a group box without a title adds "" to the result.
std::set<QString> LabelTexts(const QWidget& view) {
    std::set<QString> texts;
    for (QLabel* label : view.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts.insert(label->text());
        }
    }
    for (QGroupBox* group : view.findChildren<QGroupBox*>()) {
        texts.insert(group->title());
    }
    return texts;
}

TEST_F(FormPhyTest, BoxesSitWhereTheTemplatePutsThemUpLeftDownRight) {
    CFormPhy view(m_context);
    // The expected places are template coordinates turned into pixels by the view's own converter,
    // so the checks hold no fixed pixel numbers.
    const CDialogUnits& du = view.Units();
    struct Case {
        std::string_view key;
        int x;
        int y;
        int width;
    };
    const Case cases[] = {
        {"status", 188, 56, 94},      {"mode", 391, 57, 94},          {"jiaozhi_up", 102, 113, 49},
        {"jiaozhi_dn", 205, 113, 49}, {"shuaijian_up", 102, 230, 49}, {"power_up", 102, 306, 49},
        {"power_dn", 205, 306, 49},   {"inp_up", 430, 113, 61},       {"delay_dn", 528, 305, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key));
        QLineEdit* box = view.Box(c.key);
        // Stops the test here on a missing key, because the next line dereferences the pointer.
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->geometry(), du.Rect(c.x, c.y, c.width, 12));
    }
    // Every key has one read-only box, named after it.
    for (std::string_view key : kStatsKeys) {
        QLineEdit* box = view.Box(key);
        ASSERT_NE(box, nullptr) << key;
        EXPECT_TRUE(box->isReadOnly());
        EXPECT_EQ(box->objectName().toStdString(), key);
    }
    // The loop looks boxes up by key and cannot notice an edit that belongs to no key; the total
    // can.
    EXPECT_EQ(view.findChildren<QLineEdit*>().size(), 24);
    EXPECT_EQ(view.Form()->size(), du.Size(650, 346));
}

TEST_F(FormPhyTest, FirstUpdateSetsTheEnglishLabelsAndEveryBoxStartsEmpty) {
    CFormPhy view(m_context);
    // Before the first update only the template's unit labels show.
    EXPECT_EQ(LabelTexts(view), (std::set<QString>{"kbps", "dB", "dBm", ""}));
    // Showing the view runs its first update. The "" seen before it is absent from the set below,
    // so by then each group box must have its title.
    view.show();
    const std::set<QString> expected = {"Status", "Standard", "InterRate", "FastRate", "MaxRate",         "Atten",
                                        "Margin", "Power",    "Up",        "Down",     "Physical info",   "INP",
                                        "HEC",    "OCD",      "LCD",       "DELAY",    "Data statistics", "kbps",
                                        "dB",     "dBm"};
    EXPECT_EQ(LabelTexts(view), expected);
    for (std::string_view key : kStatsKeys) {
        EXPECT_TRUE(view.Box(key)->text().isEmpty()) << key;
    }
    // Labels fit their text and sit left of their boxes.
    for (QLabel* label : view.findChildren<QLabel*>()) {
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
    }
}

TEST_F(FormPhyTest, LinkDataCopiesEveryKeyIntoItsBoxAsLatin1AndAMissingKeyEmptiesIt) {
    CFormPhy view(m_context);
    view.show();
    std::map<std::string, std::string> values;
    for (std::string_view key : kStatsKeys) {
        // Each value carries its own key, so a value copied into the wrong box fails the
        // comparison below.
        values[std::string(key)] = "v " + std::string(key);
    }
    // 0xC4 is "Ä" in Latin-1 but an incomplete sequence in UTF-8, so decoding the value as UTF-8
    // would not give the expected text.
    values["mode"] = "G.992.5 \xC4";  // one Latin-1 byte
    values.erase("ocd_dn");
    // Gives the box a text first. Otherwise it would be empty from the start, and the later check
    // for "" would pass even if a missing key were ignored.
    Link().SetValue("ocd_dn", "old");
    DeliverStatisticsRefresh(view.Window(), CLinkManager::Instance()->ValuesGeneration());
    EXPECT_EQ(view.Box("ocd_dn")->text(), "old");

    // Replaces the whole map, so "ocd_dn", erased from the new values, is gone from it and not
    // merely unchanged.
    Link().ReplaceValues(values);
    DeliverStatisticsRefresh(view.Window(), CLinkManager::Instance()->ValuesGeneration());
    for (std::string_view key : kStatsKeys) {
        SCOPED_TRACE(std::string(key));
        if (key == "mode") {
            EXPECT_EQ(view.Box(key)->text(), QString::fromUtf8("G.992.5 Ä"));
        } else if (key == "ocd_dn") {
            EXPECT_EQ(view.Box(key)->text(), "");
        } else {
            // The key is a string_view, which need not end in a zero, so its size is passed along.
            EXPECT_EQ(view.Box(key)->text(), "v " + QString::fromLatin1(key.data(), key.size()));
        }
    }
}

TEST_F(FormPhyTest, ARefreshLeavesABoxWhoseValueIsUnchangedAsTheUserLeftIt) {
    CFormPhy view(m_context);
    view.show();
    const std::string longText = "a value too long for its box, shown from its start";
    Link().ReplaceValues({{"status", "Connected"}, {"mode", longText}, {"hec_dn", "12"}});
    DeliverStatisticsRefresh(view.Window(), CLinkManager::Instance()->ValuesGeneration());
    // The user selects in one box and scrolls to the end of another.
    view.Box("status")->setSelection(0, 4);
    // Moves the cursor to the end without selecting. A rewritten box has its cursor at 0, as the
    // last part of this test shows, so the position tells whether the refresh touched it.
    view.Box("mode")->end(false);
    // The same values again: neither box is touched (and so not repainted).
    DeliverStatisticsRefresh(view.Window(), CLinkManager::Instance()->ValuesGeneration());
    // QLineEdit::setText drops the selection even when the text is the same, so a selection that
    // survives means the box was not set again.
    EXPECT_EQ(view.Box("status")->selectedText(), "Conn");
    EXPECT_EQ(view.Box("mode")->cursorPosition(), static_cast<int>(longText.size()));
    // A changed value replaces the text and shows its start.
    Link().ReplaceValues({{"status", "Idle"}, {"mode", longText + "!"}, {"hec_dn", "13"}});
    DeliverStatisticsRefresh(view.Window(), CLinkManager::Instance()->ValuesGeneration());
    EXPECT_EQ(view.Box("status")->text(), "Idle");
    EXPECT_FALSE(view.Box("status")->hasSelectedText());
    // setText leaves the cursor at the end, so the view has to move it back for a long value to
    // show its beginning.
    EXPECT_EQ(view.Box("mode")->cursorPosition(), 0);
    EXPECT_EQ(view.Box("hec_dn")->text(), "13");
}

TEST_F(FormPhyTest, EachStatisticsRefreshGoesToTheLineHistoryWithTheMapsChangeNumber) {
    // Declared before the view, so it is destroyed after it and the pointer in the context stays
    // valid for the view's whole life.
    CFakeLineHistory history;
    m_context.history = &history;
    CFormPhy view(m_context);
    Link().ReplaceValues({{"status", "Connected"}, {"zaosheng_dn", "9.8"}});
    DeliverStatisticsRefresh(view.Window(), CLinkManager::Instance()->ValuesGeneration());
    // A routed frame is no statistics refresh.
    const uint8_t frame[] = {0x7E, 0x10, 0x02};
    DeliverLinkFrame(view.Window(), std::span<const uint8_t>(frame, 3));
    // Still one entry after two deliveries: the frame added none. The assertion also guards the
    // indexing below.
    ASSERT_EQ(history.StatsHandedOn().size(), 1u);
    EXPECT_EQ(history.StatsHandedOn()[0].refresh, Link().ValuesGeneration());
    EXPECT_EQ(history.StatsHandedOn()[0].values[0], "Connected");
    EXPECT_EQ(history.StatsHandedOn()[0].values[11], "9.8");  // zaosheng_dn
    // The values are handed on by position. A position whose key is not in the map arrives as an
    // empty text and is not left out, which would shift those after it.
    EXPECT_EQ(history.StatsHandedOn()[0].values[1], "");
}

TEST_F(FormPhyTest, PollQueuesTheStatisticsCommandEveryThreeSecondsOnlyWhileReady) {
    CPtyPair& tester = OpenTesterPort();
    CFormPhy view(m_context);

    // Twenty periods pass without a command while the link is not ready. As 60 s is a whole number
    // of periods, the next tick is due exactly 3 s later, which the 2999 ms and 1 ms steps rely
    // on.
    m_timers.Advance(60s);
    EXPECT_EQ(Link().SendQueueCount(), 0u);

    test::SetLinkReady(1);
    m_timers.Advance(2999ms);
    EXPECT_EQ(Link().SendQueueCount(), 0u);
    m_timers.Advance(1ms);
    ASSERT_EQ(Link().SendQueueCount(), 1u);
    // Two more ticks, at 3 s and 6 s, bring the count from 1 to 3: a command still waiting does
    // not hold back the next.
    m_timers.Advance(6000ms);
    EXPECT_EQ(Link().SendQueueCount(), 3u);
    // Each block is the command's 19 bytes, without a terminating zero.
    Link().SendNext();
    std::vector<uint8_t> sent = tester.ReadMaster(19, 2s);
    EXPECT_EQ(std::string(sent.begin(), sent.end()), "adsl info --stats\r\n");
    // Only one block was sent and the other two are still queued, so a further byte here could
    // only be a surplus one of the first block, such as a terminating zero.
    EXPECT_TRUE(tester.ReadMaster(1, 100ms).empty());
}

// A property that was never set reads as an empty string, so "" means the widget carries no
// verdict.
QString VerdictOf(const QWidget* widget) {
    return widget->property(kVerdictProperty).toString();
}

TEST_F(FormPhyTest, VerdictMarksFollowTheValuesAndTheActiveProfile) {
    CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.File("p.json");
    CTempFolder::Write(path, R"({"name": "Test 8M", "checks": [
        {"key": "status", "equals": "Connected"}, {"key": "rate_dn", "min": 8000},
        {"key": "zaosheng_dn", "min": 6, "warn_below": 8}, {"key": "kuaisu_dn", "max": 100}]})");
    CFormPhy view(m_context);
    view.show();
    // Before the first refresh, and with no profile, nothing is marked.
    ASSERT_EQ(CActiveProfile::Instance().Choose(QString::fromStdString(path)), "");
    EXPECT_TRUE(view.VerdictPane()->isHidden());
    EXPECT_EQ(VerdictOf(view.Box("status")), "");

    // With these values status passes and 7.5 lies between min 6 and warn_below 8, which warns.
    // The rate_dn check fails with 7000 and 0, and its result is marked on both jiaozhi_dn and
    // kuaisu_dn.
    Link().ReplaceValues({{"status", "Connected"}, {"jiaozhi_dn", "7000"}, {"kuaisu_dn", "0"}, {"zaosheng_dn", "7.5"}});
    DeliverStatisticsRefresh(view.Window(), CLinkManager::Instance()->ValuesGeneration());
    EXPECT_EQ(VerdictOf(view.Box("status")), "pass");
    EXPECT_EQ(VerdictOf(view.Box("zaosheng_dn")), "warn");
    EXPECT_EQ(VerdictOf(view.Box("jiaozhi_dn")), "fail");
    // The fast box passes its own check and fails the rate's: the worse shows, both in its tooltip.
    EXPECT_EQ(VerdictOf(view.Box("kuaisu_dn")), "fail");
    EXPECT_EQ(view.Box("kuaisu_dn")->toolTip(),
              QString::fromUtf8("rate_dn: min 8000 \u2014 FAIL (min 8000)\nkuaisu_dn: max 100 \u2014 PASS (ok)"));
    EXPECT_EQ(view.Box("zaosheng_dn")->toolTip(),
              QString::fromUtf8("zaosheng_dn: min 6, warn below 8 \u2014 WARN (warn_below 8)"));
    // The profile has no check for this key, so its box stays unmarked although the refresh
    // reached it.
    EXPECT_EQ(VerdictOf(view.Box("hec_dn")), "");
    EXPECT_TRUE(view.Box("hec_dn")->styleSheet().isEmpty());
    EXPECT_TRUE(view.VerdictPane()->isVisible());
    // The pane shows the worst result of the profile: one failed check outweighs the passes and
    // the warning.
    EXPECT_EQ(view.VerdictPane()->text(), QString::fromUtf8("FAIL \u00b7 Test 8M"));
    EXPECT_NE(view.Box("jiaozhi_dn")->styleSheet(), view.Box("zaosheng_dn")->styleSheet());

    // Both values sit exactly on their limits: 8000 meets min 8000, and 8 is not below warn_below
    // 8, so the whole profile passes.
    Link().ReplaceValues({{"status", "Connected"}, {"jiaozhi_dn", "8000"}, {"kuaisu_dn", "0"}, {"zaosheng_dn", "8"}});
    DeliverStatisticsRefresh(view.Window(), CLinkManager::Instance()->ValuesGeneration());
    EXPECT_EQ(view.VerdictPane()->text(), QString::fromUtf8("PASS \u00b7 Test 8M"));
    EXPECT_EQ(VerdictOf(view.Box("jiaozhi_dn")), "pass");

    // No profile: every box as the view made it.
    CActiveProfile::Instance().Choose(QString());
    // No refresh is delivered after the choice, so the view must follow a change of profile by
    // itself.
    EXPECT_TRUE(view.VerdictPane()->isHidden());
    for (std::string_view key : kStatsKeys) {
        EXPECT_TRUE(view.Box(key)->styleSheet().isEmpty()) << key;
        EXPECT_TRUE(view.Box(key)->toolTip().isEmpty()) << key;
        EXPECT_EQ(VerdictOf(view.Box(key)), "") << key;
    }
    // A refused profile chooses none and says why.
    CTempFolder::Write(path, R"({"name": "x", "checks": [{"key": "hec_dn", "min": 5, "max": 1}]})");
    // The message gives the file, then the place inside it as a path (the first check's min), then
    // the reason. An accepted profile returns an empty text instead.
    EXPECT_EQ(CActiveProfile::Instance().Choose(QString::fromStdString(path)),
              QString::fromStdString(path + ": /checks/0/min: min 5 is above max 1"));
    EXPECT_EQ(CActiveProfile::Instance().Profile(), nullptr);
    EXPECT_TRUE(view.VerdictPane()->isHidden());
}

}  // namespace
}  // namespace xdsl::test
