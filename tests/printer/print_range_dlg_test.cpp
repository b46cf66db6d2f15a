// The print range dialog offscreen: its texts and opening values, the spin arrows on their buddy
// boxes, and the OK checks that refuse typed numbers outside 1..50 and a reversed range while
// keeping the dialog open.
#include "printer/print_range_dlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/gui_helpers.h"
#include "ui/up_down.h"

namespace xdsl {
namespace {

using test::CMessageBoxAnswer;

// The dialog is never shown here, so the texts, the checked button and the opening numbers must be
// in place as soon as the constructor returns. The second half clicks two of the buttons and reads
// the choice without pressing ok.
TEST(PrintRangeDlg, OpensWithItsTextsOnTheCurrentRecordFromOneToOne) {
    CPrintRangeDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Print");
    EXPECT_EQ(dialog.ChoiceButton(PrintCurrentRecord)->text(), "Print Current Record");
    EXPECT_EQ(dialog.ChoiceButton(PrintAllRecords)->text(), "Print All Record");
    EXPECT_EQ(dialog.ChoiceButton(PrintRecordRange)->text(), "Print Record Range");
    EXPECT_TRUE(dialog.ChoiceButton(PrintCurrentRecord)->isChecked());
    EXPECT_EQ(dialog.Choice(), PrintCurrentRecord);
    EXPECT_EQ(dialog.FromBox()->text(), "1");
    EXPECT_EQ(dialog.ToBox()->text(), "1");
    EXPECT_EQ(dialog.OkButton()->text(), "ok");
    EXPECT_TRUE(dialog.OkButton()->isDefault());
    EXPECT_EQ(dialog.CancelButton()->text(), "cancel");
    // findChild without a name returns the first QLabel it meets among the children, so this holds
    // while the "-" label is the one found first. Another label placed ahead of it would break
    // this line.
    EXPECT_EQ(dialog.findChild<QLabel*>()->text(), "-");

    // The radio buttons are one group and set the choice at once.
    dialog.ChoiceButton(PrintRecordRange)->click();
    EXPECT_EQ(dialog.Choice(), PrintRecordRange);
    EXPECT_FALSE(dialog.ChoiceButton(PrintCurrentRecord)->isChecked());
    dialog.ChoiceButton(PrintAllRecords)->click();
    EXPECT_EQ(dialog.Choice(), PrintAllRecords);
}

TEST(PrintRangeDlg, SpinArrowsStepTheirBuddyWithinOneToFifty) {
    CPrintRangeDlg dialog;
    dialog.show();
    CUpDown* spin = dialog.FromSpin();
    QLineEdit* box = dialog.FromBox();
    struct Case {
        const char* typed;
        bool up;
        const char* shown;
    };
    // Each row types a text, clicks one arrow and gives the text expected afterwards. A step past
    // an end stays there: "1" down shows 1 and "50" up shows 50. A typed number beyond the range
    // ends on the nearest bound, so "77" up shows 50. A leading blank is accepted, so " 7" down
    // shows 6.
    const Case cases[] = {
        {"1", true, "2"},    {"1", false, "1"},  {"50", true, "50"}, {"49", true, "50"}, {"0", true, "1"},
        {"51", false, "50"}, {"77", true, "50"}, {" 7", false, "6"}, {"abc", true, "7"},  // no number: the last
                                                                                          // position steps
    };
    // One dialog serves every row, so the spin position carries over from row to row. The "abc"
    // row depends on this: " 7" down has left the position at 6, and the up click makes it 7.
    // Moving or removing the row before it changes that result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        box->setText(QString::fromLatin1(c.typed));
        (c.up ? spin->UpButton() : spin->DownButton())->click();
        EXPECT_EQ(box->text(), c.shown);
    }
    // The arrow keys in the box step too; the to box has its own arrows.
    box->setText("10");
    // The steps start from the 10 just put in the box, not from the 7 left by the loop: 10 goes up
    // to 11, then two Downs give 9.
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->text(), "11");
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->text(), "9");
    // The to box still holds its opening 1, so one click gives 2, while the from box must keep its
    // 9. This shows that each spin steps its own box.
    dialog.ToSpin()->UpButton()->click();
    EXPECT_EQ(dialog.ToBox()->text(), "2");
    EXPECT_EQ(box->text(), "9");
}

// Both numbers are checked against 1..50 for each choice, even where the choice has no use for
// them. The order of the two matters for PrintRecordRange alone: 7 to 3 is refused there and
// accepted with PrintAllRecords. Equal ends such as 5 to 5 make a valid range.
TEST(PrintRangeDlg, OkRefusesBadNumbersWhateverTheChoiceAndAReversedRange) {
    struct Case {
        int choice;
        const char* from;
        const char* to;
        const char* message;  // nullptr: accepted
    };
    const Case cases[] = {
        {PrintCurrentRecord, "1", "1", nullptr},
        {PrintRecordRange, "5", "5", nullptr},
        {PrintRecordRange, "3", "50", nullptr},
        {PrintRecordRange, "7", "3", "Invalid print range"},
        {PrintAllRecords, "7", "3", nullptr},
        {PrintCurrentRecord, "0", "1", "Please enter an integer between 1 and 50."},
        {PrintCurrentRecord, "1", "51", "Please enter an integer between 1 and 50."},
        {PrintAllRecords, "51", "1", "Please enter an integer between 1 and 50."},
        {PrintRecordRange, "-3", "4", "Please enter an integer between 1 and 50."},
        {PrintRecordRange, "x", "4", "Please enter an integer between 1 and 50."},
        {PrintRecordRange, "2", "", "Please enter an integer between 1 and 50."},
    };
    for (const Case& c : cases) {
        // The quotes around both texts make an empty box visible in a failure message, as in the
        // row with "2" and "".
        SCOPED_TRACE(::testing::Message() << c.choice << " '" << c.from << "' '" << c.to << "'");
        // A new dialog for each row keeps the choice, the texts and above all the result of one
        // row from reaching the next.
        CPrintRangeDlg dialog;
        dialog.show();
        dialog.ChoiceButton(c.choice)->click();
        dialog.FromBox()->setText(QString::fromLatin1(c.from));
        dialog.ToBox()->setText(QString::fromLatin1(c.to));
        // The answer must exist before the click, because a message raised by ok appears while
        // click() is still running. The checks below read from it whether a box came up and what
        // it said.
        CMessageBoxAnswer answer(QMessageBox::Ok);
        dialog.OkButton()->click();
        if (c.message == nullptr) {
            EXPECT_FALSE(answer.Seen().shown);
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.Choice(), c.choice);
            EXPECT_EQ(dialog.From(), std::stoi(c.from));
            EXPECT_EQ(dialog.To(), std::stoi(c.to));
            continue;
        }
        ASSERT_TRUE(answer.Seen().shown);
        EXPECT_EQ(answer.Seen().text, c.message);
        // The comparison is exact, and the expected caption ends in a blank.
        EXPECT_EQ(answer.Seen().caption, "Varnel xDSL Test Management Software ");
        // A dialog that is still open has a result other than Accepted too, so visibility is what
        // shows that the refusal kept it open.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
}

// The choice stays on the current record and the from box on 1, so the 99 in the to box is the one
// thing to refuse. The focus must go to the box at fault, not simply to the first one.
TEST(PrintRangeDlg, ARefusedBoxTakesTheFocusWithItsTextSelected) {
    CPrintRangeDlg dialog;
    dialog.show();
    dialog.ToBox()->setText("99");
    CMessageBoxAnswer answer(QMessageBox::Ok);
    dialog.OkButton()->click();
    ASSERT_TRUE(answer.Seen().shown);
    // focusWidget() on the dialog gives the child that last took the focus inside it, which does
    // not require the window to be the active one.
    EXPECT_EQ(dialog.focusWidget(), dialog.ToBox());
    EXPECT_EQ(dialog.ToBox()->selectedText(), "99");
    // Cancel closes it; the caller prints nothing.
    dialog.CancelButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace xdsl
