// The profile editor offscreen: it refuses what the loader refuses, with the loader's message,
// writes what it accepts (read back by the loader), opens a profile into its table and deletes it;
// the active profile follows a saved or deleted file.
#include "app/profile_editor_dlg.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "ui/active_profile.h"

namespace xdsl::test {
namespace {

// Drives the editor through its own widgets and AddCheck, calls Save, and reads the outcome from
// the Refusal label, the file on disk and the active profile. The first case tries faulty tables,
// the second follows one profile from first save to deletion. Each works in its own temporary
// folder, but CActiveProfile is one shared object, so the second case ends with its profile
// deleted and none active.
TEST(ProfileEditorDlg, RefusesWhatTheLoaderRefusesWithItsMessage) {
    CTempFolder config;
    ASSERT_TRUE(config.Ok());
    const QString folder = QString::fromStdString(config.Path()) + QStringLiteral("/profiles");
    const QString path = folder + QStringLiteral("/mine.json");
    CProfileEditorDlg editor(folder);
    // The test has not created the profiles folder at this point; the editor takes that as no
    // profiles.
    EXPECT_EQ(editor.Profiles()->count(), 0);
    editor.FileName()->setText(QStringLiteral("mine"));
    editor.ProfileName()->setText(QStringLiteral("Mine"));
    // Values fill the columns from the left and may stop early: {"", "", "9", "5"} is min 9 and
    // max 5, and an empty list is a key without any rule.
    struct Case {
        QString key;
        QStringList fields;  // equals, one_of, min, max, warn_below, warn_above
        std::string fault;   // after the path
    } cases[] = {
        {"hec_dn", {"", "", "9", "5"}, ": /checks/0/min: min 9 is above max 5"},
        {"zaosheng_dn", {"", "", "6", "", "5"}, ": /checks/0/warn_below: warn_below 5 is below min 6"},
        {"zaosheng_dn", {"", "", "6dB"}, ": /checks/0/min: expected a number"},
        {"status", {}, ": /checks/0: no rule: give equals, one_of, or bounds (min, max, warn_below, warn_above)"},
        {"mode", {"ADSL2", "ADSL2+"}, ": /checks/0: more than one kind of rule (equals and one_of); give one"},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty table, so its check is row 0 and the message points at
        // /checks/0.
        editor.Checks()->setRowCount(0);
        editor.AddCheck(c.key, c.fields);
        EXPECT_FALSE(editor.Save());
        EXPECT_EQ(editor.Refusal()->text().toStdString(), path.toStdString() + c.fault);
        EXPECT_TRUE(editor.Refusal()->isVisibleTo(&editor));
        // A refused save leaves no file behind, not even a partial one.
        EXPECT_FALSE(CTempFolder::Read(path.toStdString()).size() > 0);
    }
    editor.Checks()->setRowCount(0);
    EXPECT_FALSE(editor.Save());
    EXPECT_EQ(editor.Refusal()->text(), path + QStringLiteral(": /checks: no checks"));
    editor.ProfileName()->clear();
    // A valid check goes in first, so that the empty name is the only thing left to refuse.
    editor.AddCheck(QStringLiteral("hec_dn"), {"", "", "", "100"});
    EXPECT_FALSE(editor.Save());
    EXPECT_EQ(editor.Refusal()->text(), path + QStringLiteral(": /name: the name is empty"));
}

TEST(ProfileEditorDlg, SavesOpensAndDeletesTheUsersProfiles) {
    CTempFolder config;
    ASSERT_TRUE(config.Ok());
    const QString folder = QString::fromStdString(config.Path()) + QStringLiteral("/profiles");
    const QString path = folder + QStringLiteral("/eight.json");
    {
        CProfileEditorDlg editor(folder);
        editor.FileName()->setText(QStringLiteral("eight"));
        editor.ProfileName()->setText(QStringLiteral("ADSL2+ 8M"));
        editor.Description()->setText(QStringLiteral("Ours"));
        editor.AddCheck(QStringLiteral("status"), {"Connected"});
        // One cell holds several allowed values, parted by commas; they come back as separate
        // strings in the same order.
        editor.AddCheck(QStringLiteral("mode"), {"", "ADSL2+,ADSL2"});
        editor.AddCheck(QStringLiteral("rate_dn"), {"", "", "8000"});
        // Blanks around a number are ignored, so " 6 " is saved as 6.
        editor.AddCheck(QStringLiteral("zaosheng_dn"), {"", "", " 6 ", "", "8.5"});
        ASSERT_TRUE(editor.Save()) << editor.Refusal()->text().toStdString();
        EXPECT_TRUE(editor.Refusal()->isHidden());
        EXPECT_EQ(editor.Profiles()->currentText(), "eight");
    }
    // The first editor is gone by now, so what is checked here comes from the file alone.
    const QualifyProfileLoad load = LoadQualifyProfile(path.toStdString());
    ASSERT_TRUE(load.profile) << load.error;
    EXPECT_EQ(load.profile->name, "ADSL2+ 8M");
    EXPECT_EQ(load.profile->description, "Ours");
    ASSERT_EQ(load.profile->checks.size(), 4u);
    EXPECT_EQ(load.profile->checks[1].oneOf, (std::vector<std::string>{"ADSL2+", "ADSL2"}));
    EXPECT_EQ(load.profile->checks[3].min, 6);
    EXPECT_EQ(load.profile->checks[3].warnBelow, 8.5);

    // Opened again, the table holds it; a change reaches the active profile.
    ASSERT_EQ(CActiveProfile::Instance().Choose(path), "");
    // No Open call is needed: a new editor shows the folder's only profile at once.
    CProfileEditorDlg editor(folder);
    ASSERT_EQ(editor.Checks()->rowCount(), 4);
    // The key column holds a combo box as a cell widget, the rule columns hold plain table items,
    // hence the two ways of reading them.
    EXPECT_EQ(static_cast<QComboBox*>(editor.Checks()->cellWidget(2, CProfileEditorDlg::kKeyColumn))->currentText(),
              "rate_dn");
    EXPECT_EQ(editor.Checks()->item(2, CProfileEditorDlg::kMinColumn)->text(), "8000");
    EXPECT_EQ(editor.Checks()->item(1, CProfileEditorDlg::kOneOfColumn)->text(), "ADSL2+,ADSL2");
    EXPECT_TRUE(editor.FileName()->isReadOnly());
    editor.Checks()->item(2, CProfileEditorDlg::kMinColumn)->setText(QStringLiteral("4000"));
    ASSERT_TRUE(editor.Save());
    ASSERT_NE(CActiveProfile::Instance().Profile(), nullptr);
    // The profile was chosen before the edit and is not chosen again; Save itself brings the new
    // minimum, 4000 instead of 8000, to the active profile.
    EXPECT_EQ(CActiveProfile::Instance().Profile()->checks[2].min, 4000);

    // A new profile may not take an existing file's name.
    editor.Open(QString());
    editor.FileName()->setText(QStringLiteral("eight"));
    editor.ProfileName()->setText(QStringLiteral("Other"));
    editor.AddCheck(QStringLiteral("hec_dn"), {"", "", "", "1"});
    EXPECT_FALSE(editor.Save());
    EXPECT_EQ(editor.Refusal()->text(), path + QStringLiteral(" exists already: open it to change it."));

    editor.Open(QStringLiteral("eight"));
    EXPECT_TRUE(editor.DeleteProfile());
    EXPECT_FALSE(QFile::exists(path));
    // The deleted file was the active profile, so no profile is active afterwards.
    EXPECT_EQ(CActiveProfile::Instance().Profile(), nullptr);
    EXPECT_EQ(editor.Profiles()->count(), 0);
}

}  // namespace
}  // namespace xdsl::test
