// The physical-info page on record files: labels, the Output row, the 29-character cut
// and the defaults of a record or file that is not there.
#include "browser/page_record_phy.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "support/record_files.h"
#include "support/temp_folder.h"
#include "ui/active_profile.h"
#include "ui/verdict_marks.h"

namespace xdsl::test {
namespace {

// The tests load records into the physical-info page and read the result back from its boxes,
// looked up by record key, and from its verdict pane. This helper serves the label checks: it
// gathers the text of the labels and the titles of the group boxes at any depth, repeats included,
// so that a test can count how often a unit occurs.
QStringList Texts(const QWidget& page) {
    QStringList texts;
    for (const QLabel* label : page.findChildren<QLabel*>()) {
        texts << label->text();
    }
    for (const QGroupBox* group : page.findChildren<QGroupBox*>()) {
        texts << group->title();
    }
    return texts;
}

TEST(PageRecordPhyTest, ShowsItsOwnLabelsAndTheTemplatesUnits) {
    CPageRecordPhy page;
    const QStringList texts = Texts(page);
    for (const char* label : {"State", "Standard", "InterRate", "FastRate", "MaxRate", "Atten", "Noise Margin",
                              "Output", "INP", "HEC", "OCD", "LCD", "DELAY", "Physical info", "Data statistics"}) {
        EXPECT_TRUE(texts.contains(QString::fromLatin1(label))) << label;
    }
    // Not the live view's labels.
    for (const char* label : {"Status", "Margin", "Power"}) {
        // The list is searched for whole strings, so "Noise Margin" does not count as "Margin".
        EXPECT_FALSE(texts.contains(QString::fromLatin1(label))) << label;
    }
    EXPECT_EQ(texts.count("Up"), 2);
    EXPECT_EQ(texts.count("Down"), 2);
    EXPECT_EQ(texts.count("kbps"), 6);
    EXPECT_EQ(texts.count("dB"), 4);
    EXPECT_EQ(texts.count("dBm"), 2);
    EXPECT_EQ(page.findChildren<QLineEdit*>().size(), 24);
    EXPECT_EQ(page.size(), page.Units().Size(413, 247));
    // Each text key must have its own box; channelbits, checked after the loop, has none and
    // yields null.
    for (size_t i = 0; i < kRecordTextKeyCount; ++i) {
        ASSERT_NE(page.Box(kRecordKeys[i]), nullptr) << kRecordKeys[i];
        EXPECT_TRUE(page.Box(kRecordKeys[i])->isReadOnly());
        // A click may select the value to copy it; Tab passes the box by.
        EXPECT_EQ(page.Box(kRecordKeys[i])->focusPolicy(), Qt::ClickFocus);
    }
    EXPECT_EQ(page.Box("channelbits"), nullptr);
}

TEST(PageRecordPhyTest, LoadsARecordWithEachValueUnderItsDirectionAndLongTextsCut) {
    CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.File("r.dsl");
    // 35 characters long, so the cut is visible: the box must end at "longer-t", the 29th
    // character.
    const std::string longState = "Showtime-and-a-state-longer-than-29";
    ASSERT_TRUE(WriteRecords(path, {{7,
                                     {{"status", longState},
                                      {"mode", "G.992.5 \xe9"},
                                      {"jiaozhi_dn", "8128"},
                                      {"power_up", "-2.5"},
                                      {"power_dn", "19.5"},
                                      {"ocd_up", "3"},
                                      {"ocd_dn", "4"}}}}));
    CPageRecordPhy page;
    page.LoadPhysicalInfo(path, 7);
    EXPECT_EQ(page.Box("status")->text(), QString::fromLatin1(longState.substr(0, 29)));
    EXPECT_EQ(page.Box("mode")->text(), QString::fromLatin1("G.992.5 \xe9"));  // Latin-1, byte for byte
    EXPECT_EQ(page.Box("jiaozhi_dn")->text(), "8128");
    EXPECT_EQ(page.Box("ocd_up")->text(), "3");
    EXPECT_EQ(page.Box("ocd_dn")->text(), "4");
    // A key that the record does not hold leaves its box empty.
    EXPECT_EQ(page.Box("kuaisu_up")->text(), "");
    // The Output row: its Up box (left) shows power_up, its Down box power_dn.
    QLineEdit* outputUp = page.Box("power_up");
    QLineEdit* outputDown = page.Box("power_dn");
    EXPECT_EQ(outputUp->text(), "-2.5");
    EXPECT_EQ(outputDown->text(), "19.5");
    EXPECT_LT(outputUp->x(), outputDown->x());
    // Sharing the x of another row's Up box shows that power_up really stands in the Up column,
    // not merely to the left of its partner.
    EXPECT_EQ(outputUp->x(), page.Box("jiaozhi_up")->x());
    EXPECT_EQ(outputUp->y(), outputDown->y());
}

TEST(PageRecordPhyTest, AbsentRecordMissingFileOrFolderShowDashesAndEmptyBoxes) {
    CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.File("r.dsl");
    ASSERT_TRUE(WriteRecords(path, {{1, {{"status", "Connected"}, {"max_dn", "8128"}}}}));
    // Three ways to find nothing: a record number the file lacks, a file that does not exist, and
    // a path that names a folder.
    for (const auto& [file, number] :
         {std::pair{path, 2}, std::pair{folder.File("gone.dsl"), 1}, std::pair{folder.Path() + "/", 1}}) {
        CPageRecordPhy page;
        // Record 1 is loaded first so that the boxes hold "Connected" and "8128"; the second load
        // must replace them, and a page that merely kept its old texts would fail.
        page.LoadPhysicalInfo(path, 1);
        page.LoadPhysicalInfo(file, number);
        EXPECT_EQ(page.Box("status")->text(), "-") << file;
        EXPECT_EQ(page.Box("mode")->text(), "-");
        // Starts at 2 because the first two keys, status and mode, fall back to a dash, while the
        // rest fall back to an empty text.
        for (size_t i = 2; i < kRecordTextKeyCount; ++i) {
            EXPECT_EQ(page.Box(kRecordKeys[i])->text(), "") << kRecordKeys[i];
        }
    }
}

TEST(PageRecordPhyTest, VerdictMarksFollowTheRecordAndTheActiveProfile) {
    CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    // The profile names its check rate_dn, which is no box key; the mark appears on the box that
    // supplied the rate, kuaisu_dn for record 1.
    const std::string profile = folder.File("p.json");
    CTempFolder::Write(profile, R"({"name": "Records", "checks": [{"key": "rate_dn", "min": 6400},
        {"key": "mode", "one_of": ["ADSL2+"]}]})");
    const std::string records = folder.File("r.dsl");
    // Record 1 sits exactly on the minimum of 6400 and must pass, so the limit is inclusive.
    // Record 2 has another mode and no rate.
    ASSERT_TRUE(WriteRecords(records, {{1, {{"mode", "ADSL2+"}, {"kuaisu_dn", "6400"}}}, {2, {{"mode", "G.DMT"}}}}));
    CPageRecordPhy page;
    page.LoadPhysicalInfo(records, 1);
    // Without a chosen profile the page shows no verdict and leaves the boxes unstyled.
    EXPECT_TRUE(page.VerdictPane()->isHidden());
    EXPECT_TRUE(page.Box("mode")->styleSheet().isEmpty());

    // Choose returns an empty text on success. The record is already on the page and is not loaded
    // again, so the marks must come from the profile change alone.
    ASSERT_EQ(CActiveProfile::Instance().Choose(QString::fromStdString(profile)), "");
    EXPECT_EQ(page.Box("mode")->property(kVerdictProperty).toString(), "pass");
    EXPECT_EQ(page.Box("kuaisu_dn")->property(kVerdictProperty).toString(), "pass");
    EXPECT_EQ(page.VerdictPane()->text(), QString::fromUtf8("PASS \u00b7 Records"));
    // The profile stays chosen, so loading another record has to judge the boxes anew.
    page.LoadPhysicalInfo(records, 2);
    EXPECT_EQ(page.Box("mode")->property(kVerdictProperty).toString(), "fail");
    EXPECT_EQ(page.Box("mode")->toolTip(), QString::fromUtf8("mode: one of ADSL2+ \u2014 FAIL (one_of ADSL2+)"));
    EXPECT_EQ(page.VerdictPane()->text(), QString::fromUtf8("FAIL \u00b7 Records"));
    // A record the file does not hold fails: its page shows no values.
    page.LoadPhysicalInfo(records, 9);
    // With no rate in any box, the failed rate_dn check is marked on jiaozhi_dn instead of
    // kuaisu_dn.
    EXPECT_EQ(page.Box("jiaozhi_dn")->property(kVerdictProperty).toString(), "fail");

    // An empty path drops the profile, which must remove pane, styles and tooltips at once. It
    // also matters beyond this test, since the active profile is a shared instance.
    CActiveProfile::Instance().Choose(QString());
    EXPECT_TRUE(page.VerdictPane()->isHidden());
    EXPECT_TRUE(page.Box("mode")->styleSheet().isEmpty());
    EXPECT_TRUE(page.Box("mode")->toolTip().isEmpty());
}

}  // namespace
}  // namespace xdsl::test
