// The comparison in the record browser, offscreen, on record files written by the record-file
// code: "Compare…" asks for the second record (checked as the go-to box checks it) from the open
// file or another listed one, and the comparison page shows both records' values with coloured
// differences, the overlaid chart with its legend and cursor, and the summary; and the channel
// page's bits held as the live reference.
#include "browser/page_record_compare.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "app/gui_helpers.h"
#include "browser/compare_record_dlg.h"
#include "browser/form_record.h"
#include "browser/page_record_channel.h"
#include "link/link_manager.h"
#include "support/fake_frame_services.h"
#include "support/manual_timers.h"
#include "support/record_files.h"
#include "support/temp_folder.h"
#include "ui/bit_chart.h"

namespace xdsl::test {
namespace {

// Each test drives a real record browser over two record files written to a temporary folder.
// SetUp shows the view and lists that folder, Open picks a file and turns to a record, and a
// comparison started from there fills the page that Cell reads. The dialogs are answered by
// objects set up before the click that raises them.
class CompareInBrowserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.Ok());
        // Record 3 differs from record 2 in max_dn, so comparing within this file gives 7000 -
        // 8128 = -1128. Each bit value is ended by a comma, including the last.
        ASSERT_TRUE(WriteRecords(m_folder.File("before.dsl"),
                                 {{2,
                                   {{"status", "Connected"},
                                    {"max_dn", "8128"},
                                    {"zaosheng_dn", "9.5"},
                                    {"hec_dn", "3"},
                                    {"power_dn", "19.8"},
                                    {"channelbits", "0,4,4,"}}},
                                  {3, {{"status", "Connected"}, {"max_dn", "7000"}, {"channelbits", "1,"}}}}));
        // The values are picked against record 2 of before.dsl so that each kind of difference
        // turns up: a lower rate, a higher noise margin, an equal hec_dn and a changed power. Its
        // bits cover two channels against three, which leaves channel 3 without a partner.
        ASSERT_TRUE(WriteRecords(m_folder.File("after.dsl"), {{1,
                                                               {{"status", "Connected"},
                                                                {"max_dn", "8000"},
                                                                {"zaosheng_dn", "11.25"},
                                                                {"hec_dn", "3"},
                                                                {"power_dn", "20.3"},
                                                                {"channelbits", "2,4,"}}}}));
        m_view = std::make_unique<CFormRecord>(m_context);
        m_view->resize(1280, 800);
        m_view->show();
        // The pending show and layout events run first, since the tests later click at positions
        // taken from the laid-out list.
        QApplication::processEvents();
        m_view->ListFolder(m_folder.Path());
        QApplication::processEvents();
    }
    void TearDown() override {
        // The view goes first, then the data window of the link manager is put back to 0. The
        // manager is a shared instance that outlives the test, so a value left in it would reach
        // the next one.
        m_view.reset();
        CLinkManager::Instance()->SetDataWindow(0);
    }

    // Gives null unless exactly one entry has this name, so a missing or a doubled listing both
    // count as not found.
    QListWidgetItem* Item(const char* name) const {
        const auto found = m_view->FileList()->findItems(QString::fromLatin1(name), Qt::MatchExactly);
        return found.size() == 1 ? found.first() : nullptr;
    }
    // Leaves the view on the given record: the file is clicked and double-clicked, then the number
    // goes in through the go-to box. It has to return void because ASSERT_EQ is used inside it.
    void Open(const char* name, int record) {
        QListWidget* list = m_view->FileList();
        // visualItemRect answers in viewport coordinates, which is why the mouse events go to the
        // viewport and not to the list itself.
        const QPoint at = list->visualItemRect(Item(name)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        m_view->GoToBox()->setText(QString::number(record));
        m_view->TurnButton()->click();
        ASSERT_EQ(m_view->CurrentRecord(), record);
    }
    // Usable only once a comparison has been made, because ComparePage() is null until then.
    QTableWidgetItem* Cell(int row, int column) const { return m_view->ComparePage()->Table()->item(row, column); }

    CTempFolder m_folder;
    CFakeFrameServices m_frame;
    CManualTimers m_timers;
    // Built from the two members above it, so it must stay declared after them; members are
    // initialised in declaration order.
    ViewContext m_context{m_frame, m_timers};
    std::unique_ptr<CFormRecord> m_view;
};

TEST_F(CompareInBrowserTest, CompareButtonTakesARecordOfTheSameFileCheckedAsGoToIs) {
    EXPECT_FALSE(m_view->CompareButton()->isEnabled());  // nothing open yet
    EXPECT_FALSE(m_view->CompareAction()->isEnabled());
    Open("before.dsl", 2);
    EXPECT_TRUE(m_view->CompareButton()->isEnabled());
    EXPECT_EQ(m_view->CompareButton()->text(), "Compare\u2026");
    EXPECT_EQ(m_view->CompareButton()->y(), m_view->PrintButton()->y());  // beside "print"
    // Two tabs before any comparison; the third appears only when one is carried out.
    EXPECT_EQ(m_view->Sheet()->count(), 2);

    // Text that is no whole number, then a number out of range: prompted, the dialog stays.
    struct Try {
        const char* text;
        const char* prompt;
    };
    // "x" fails as a number, while 51 is a number just past the upper limit of 50, so each entry
    // reaches a different prompt.
    const Try tries[] = {{"x", "Please enter an integer."}, {"51", "Please enter an integer between 1 and 50."}};
    for (const Try& attempt : tries) {
        SCOPED_TRACE(attempt.text);
        bool stillOpen = false;
        // Both answers must exist before the button is clicked: the dialog runs inside that click,
        // and the message box appears in turn while the dialog's OK click is being handled.
        CMessageBoxAnswer prompt(QMessageBox::Ok);
        CModalAnswer<CCompareRecordDlg> answer([&](CCompareRecordDlg* dialog) {
            EXPECT_EQ(dialog->FileBox()->currentText(), "this file");
            EXPECT_EQ(dialog->NumberBox()->text(), "3");  // the next record proposed
            dialog->NumberBox()->setText(QString::fromLatin1(attempt.text));
            dialog->OkButton()->click();
            // Read before reject(), which closes the dialog and would make it look as if the
            // refused number had closed it.
            stillOpen = dialog->isVisible();
            dialog->reject();
        });
        m_view->CompareButton()->click();
        EXPECT_TRUE(prompt.Seen().shown);
        EXPECT_EQ(prompt.Seen().text, attempt.prompt);
        EXPECT_TRUE(stillOpen);
        // A dialog that ends in reject() must not create the page.
        EXPECT_EQ(m_view->ComparePage(), nullptr);
    }

    // OK without any change takes what is proposed: this file and record 3, the one after the open
    // record 2.
    CModalAnswer<CCompareRecordDlg> answer([](CCompareRecordDlg* dialog) { dialog->OkButton()->click(); });
    m_view->CompareButton()->click();
    CPageRecordCompare* page = m_view->ComparePage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(m_view->Sheet()->count(), 3);
    EXPECT_EQ(m_view->Sheet()->currentWidget(), page);
    EXPECT_EQ(m_view->Sheet()->tabText(2), "Comparison");
    EXPECT_EQ(page->NameA(), "before.dsl \u00b7 No.2");
    EXPECT_EQ(page->NameB(), "before.dsl \u00b7 No.3");
    EXPECT_EQ(Cell(7, CPageRecordCompare::DifferenceColumn)->text(), "-1128");
}

TEST_F(CompareInBrowserTest, ContextMenuComparesWithAnotherFileAndThePageShowsBothRecords) {
    Open("before.dsl", 2);
    // Making the entry current does not open it: before.dsl No.2 remains side A, and after.dsl
    // only becomes the file proposed in the dialog.
    m_view->FileList()->setCurrentItem(Item("after.dsl"));
    CModalAnswer<CCompareRecordDlg> answer([](CCompareRecordDlg* dialog) {
        EXPECT_EQ(dialog->FileBox()->currentText(), "after.dsl");  // the file selected
        EXPECT_EQ(dialog->FileBox()->count(), 2);                  // this file, and the other listed
        dialog->NumberBox()->setText("1");
        dialog->OkButton()->click();
    });
    m_view->CompareAction()->trigger();
    CPageRecordCompare* page = m_view->ComparePage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->NameB(), "after.dsl \u00b7 No.1");
    EXPECT_EQ(page->Names()->text(), "A: before.dsl \u00b7 No.2      B: after.dsl \u00b7 No.1");

    // The 24 values side by side, labelled as the report labels them, with their differences.
    QTableWidget* table = page->Table();
    ASSERT_EQ(table->rowCount(), 24);
    ASSERT_EQ(table->columnCount(), 4);
    EXPECT_EQ(table->horizontalHeaderItem(3)->text(), "B \u2212 A");
    struct Row {
        int row;
        const char* label;
        const char* a;
        const char* b;
        const char* difference;
        // No value means that the cell sets no foreground at all, not that it is set to some
        // neutral colour.
        std::optional<QRgb> colour;
    };
    // Less rate is worse (8000 - 8128 = -128) and more margin is better (11.25 - 9.5 = 1.75).
    // Equal numbers give "0" without colour, whereas a text row or a value absent from both
    // records gives an empty difference.
    const Row rows[] = {
        {0, "State", "Connected", "Connected", "", std::nullopt},
        {7, "MaxRate Down", "8128", "8000", "-128", CPageRecordCompare::kWorse},
        {11, "Noise Margin Down", "9.5", "11.25", "1.75", CPageRecordCompare::kBetter},
        {13, "Output Down", "19.8", "20.3", "0.5", std::nullopt},  // power is not judged
        {17, "HEC Down", "3", "3", "0", std::nullopt},
        {16, "HEC Up", "", "", "", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(Cell(row.row, 0)->text(), row.label);
        EXPECT_EQ(Cell(row.row, 1)->text(), row.a);
        EXPECT_EQ(Cell(row.row, 2)->text(), row.b);
        EXPECT_EQ(Cell(row.row, 3)->text(), row.difference);
        // An invalid variant shows that the foreground role was never set on the item.
        const QVariant colour = Cell(row.row, 3)->data(Qt::ForegroundRole);
        if (row.colour) {
            EXPECT_EQ(colour.value<QBrush>().color().rgba(), *row.colour);
        } else {
            EXPECT_FALSE(colour.isValid());
        }
    }

    // The chart: A as bars, B as the outline, the cursor naming both.
    CBitChart* chart = page->Chart();
    EXPECT_EQ(*chart->Bits(), (std::vector<uint16_t>{0, 4, 4}));
    EXPECT_EQ(*chart->Overlay(), (std::vector<uint16_t>{2, 4}));
    chart->setFocus();
    // End moves the cursor to the last channel of the longer side, A's third. B stops at two, so
    // its label has to say "no value" and not 0 bits.
    QTest::keyClick(chart, Qt::Key_End);
    EXPECT_EQ(chart->CursorLabel(), (QStringList{"Channel 3", "A: 4 bits", "B: no value"}));
    // A channel with 0 bits is not counted as a tone: A's 0, 4, 4 gives 2 tones and 8 bits, B's 2,
    // 4 gives 2 tones and 6 bits. The rates shown are four times the bits, 32 and 24, hence the
    // differences 0, -2 and -8.
    EXPECT_EQ(page->Summary()->text(),
              "A: 2 tones \u00b7 8 bits \u00b7 32 kbit/s      B: 2 tones \u00b7 6 bits \u00b7 "
              "24 kbit/s\nB \u2212 A: 0 tones \u00b7 -2 bits \u00b7 -8 kbit/s");

    // The next comparison reuses the page.
    m_view->CompareWith(m_folder.File("before.dsl"), 3);
    EXPECT_EQ(m_view->ComparePage(), page);
    EXPECT_EQ(m_view->Sheet()->count(), 3);
    EXPECT_EQ(Cell(7, 2)->text(), "7000");
    QSignalSpy print(m_view.get(), &CFormRecord::ComparisonPrintRequested);
    page->PrintButton()->click();
    EXPECT_EQ(print.count(), 1);
}

// The button on the channel page hands the shown bits to the frame services, where the test reads
// them back. The reference carries file name and record number, so its origin stays known.
TEST_F(CompareInBrowserTest, ChannelPageBitsBecomeTheLiveReferenceNamedByTheirRecord) {
    QPushButton* use = m_view->ChannelPage()->UseAsReferenceButton();
    EXPECT_EQ(use->text(), "Use as live reference");
    // With no record loaded there are no bits to hold, so the button only becomes enabled after
    // Open.
    EXPECT_FALSE(use->isEnabled());  // no record shown yet
    Open("after.dsl", 1);
    ASSERT_TRUE(use->isEnabled());
    use->click();
    const CLiveReference& reference = m_frame.LiveReference();
    ASSERT_TRUE(reference.IsHeld());
    EXPECT_EQ(reference.Bits(), (std::vector<uint16_t>{2, 4}));
    EXPECT_EQ(reference.Name(), "after.dsl \u00b7 No.1");
}

}  // namespace
}  // namespace xdsl::test
