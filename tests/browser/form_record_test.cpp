// The record browser driven as a user drives it, offscreen, on record files written by the
// record-file code: listing a folder, opening a file, the arrows, "turn", a double-click beside
// the names, "change directory" and "print".
#include "browser/form_record.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "app/gui_helpers.h"
#include "browser/page_record_channel.h"
#include "browser/page_record_phy.h"
#include "charts/bit_chart_painter.h"
#include "link/link_manager.h"
#include "records/record_folder.h"
#include "support/fake_frame_services.h"
#include "support/manual_timers.h"
#include "support/record_files.h"
#include "support/temp_folder.h"
#include "ui/bit_chart.h"

namespace xdsl::test {
namespace {

namespace fs = std::filesystem;

// A double-click as the mouse makes it: a click, then the second press that makes it double.
void DoubleClick(QWidget* widget, QPoint at) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
}

// Gives each test a browser already shown at 1280 by 800, on fake frame services and hand-driven
// timers, with no folder remembered. The tests put their record files into m_folder and then act
// on the widgets through the helpers below.
class FormRecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.Ok());
        // Must come before the browser is built: it looks up the remembered folders as it opens,
        // and one left in the settings would fill the list of a test that expects it empty.
        ForgetFolders();
        m_view = std::make_unique<CFormRecord>(m_context);
        m_view->resize(1280, 800);
        m_view->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The view goes first, then the link manager's window is cleared. The manager is a
        // singleton that outlives the test, so it would otherwise carry this test's window into
        // the next one.
        m_view.reset();
        CLinkManager::Instance()->SetDataWindow(0);
        ForgetFolders();
    }
    // Both keys have to go, because the browser falls back from the last picked folder to the last
    // upload's.
    static void ForgetFolders() {
        QSettings().remove(kLastRecordFolderSetting);
        QSettings().remove(kLastUploadFolderSetting);
    }
    // A new browser, as File Browse opens it.
    void Reopen() {
        // The new browser is built before the assignment destroys the old one, so for a moment
        // both exist.
        m_view = std::make_unique<CFormRecord>(m_context);
        m_view->resize(1280, 800);
        m_view->show();
        QApplication::processEvents();
    }

    // The simulated tester's 50 records as `name` in the test's folder.
    std::string CopyUploaded(const std::string& name) {
        std::string path = m_folder.File(name);
        // copy_file throws when the target exists, so a test can use each name only once.
        fs::copy_file(UploadedRecordFile(), path);
        return path;
    }
    // Lists the test's folder and double-clicks the row of `name`.
    void Open(const std::string& name) {
        m_view->ListFolder(m_folder.Path());
        QApplication::processEvents();  // lays the names out
        QListWidget* list = m_view->FileList();
        // Compares with the text shown in the list, so this finds only names short enough to stand
        // there without being elided.
        QList<QListWidgetItem*> found = list->findItems(QString::fromStdString(name), Qt::MatchExactly);
        // A failed ASSERT leaves this helper only; the calling test runs on with whatever was open
        // before.
        ASSERT_EQ(found.size(), 1) << name;
        DoubleClick(list->viewport(), list->visualItemRect(found.first()).center());
    }
    // A double-click on the list where no name stands.
    void DoubleClickBesideTheNames() {
        QListWidget* list = m_view->FileList();
        // Five pixels in from the lower right corner of the viewport, which is free of names as
        // long as the list is short.
        DoubleClick(list->viewport(), QPoint(list->viewport()->width() - 5, list->viewport()->height() - 5));
    }
    QString Shown(std::string_view key) const { return m_view->PhysicalPage()->Box(key)->text(); }
    QString Box() const { return m_view->GoToBox()->text(); }
    // Goes through the button, so it does nothing beyond setting the text while "turn" is
    // disabled: click() on a disabled button has no effect.
    void Turn(const QString& text) {
        m_view->GoToBox()->setText(text);
        m_view->TurnButton()->click();
    }
    // The buttons that need an open file. "change directory" is left out because it works from the
    // start.
    std::vector<QPushButton*> RecordButtons() const {
        return {m_view->PrintButton(), m_view->PreviousButton(), m_view->NextButton(),
                m_view->FirstButton(), m_view->LastButton(),     m_view->TurnButton()};
    }
    // True only when all six buttons are in the state asked for. With some enabled and some not,
    // it returns false for both arguments, so asking for false is stricter than negating the
    // answer for true.
    bool RecordButtonsEnabled(bool enabled) const {
        for (QPushButton* button : RecordButtons()) {
            if (button->isEnabled() != enabled) {
                return false;
            }
        }
        return true;
    }

    CTempFolder m_folder;
    CFakeFrameServices m_frame;
    CManualTimers m_timers;
    // Built from m_frame and m_timers, so it has to stay declared after them; m_view in turn is
    // built on this context and comes last, which also makes it the first to be destroyed.
    ViewContext m_context{m_frame, m_timers};
    std::unique_ptr<CFormRecord> m_view;
};

TEST_F(FormRecordTest, StartsEmptyWithItsLabelsPlacesAndButtonsDisabled) {
    EXPECT_EQ(Box(), "0");
    // Records count from 1, so 0 stands for no record chosen yet.
    EXPECT_EQ(m_view->CurrentRecord(), 0);
    EXPECT_TRUE(m_view->CurrentFile().empty());
    EXPECT_TRUE(m_view->PathDisplay()->text().isEmpty());
    EXPECT_EQ(m_view->FileList()->count(), 0);
    EXPECT_TRUE(RecordButtonsEnabled(false));
    EXPECT_TRUE(m_view->ChangeDirectoryButton()->isEnabled());
    EXPECT_EQ(m_view->TurnButton()->text(), "turn");
    // Being the default button is what lets Enter in the number box press it, which later tests
    // rely on.
    EXPECT_TRUE(m_view->TurnButton()->isDefault());
    EXPECT_EQ(m_view->ChangeDirectoryButton()->text(), "change directory");
    EXPECT_EQ(m_view->PrintButton()->text(), "print");
    EXPECT_EQ(m_view->FirstButton()->text(), "|<");
    EXPECT_EQ(m_view->PreviousButton()->text(), "<<");
    EXPECT_EQ(m_view->NextButton()->text(), ">>");
    EXPECT_EQ(m_view->LastButton()->text(), ">|");
    QStringList texts;
    for (QLabel* label : m_view->Form()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains("Path:"));
    bool posGroup = false;
    for (QGroupBox* group : m_view->Form()->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
        posGroup = posGroup || group->title() == "Pos";
    }
    EXPECT_TRUE(posGroup);

    // The sheet at (220, 30) and the list at (15, 30) in pixels, both pages in it, the physical
    // page shown; nothing reaches past the form.
    QTabWidget* sheet = m_view->Sheet();
    // These two places are fixed in pixels, while the others in this test are given in dialog
    // units and converted with Units().
    EXPECT_EQ(sheet->pos(), QPoint(220, 30));
    EXPECT_EQ(m_view->FileList()->pos(), QPoint(15, 30));
    EXPECT_LT(m_view->FileList()->geometry().right(), sheet->x());
    ASSERT_EQ(sheet->count(), 2);
    EXPECT_EQ(sheet->tabText(0), "Physical Info");
    EXPECT_EQ(sheet->tabText(1), "Channel bits chart");
    EXPECT_EQ(sheet->currentWidget(), m_view->PhysicalPage());
    EXPECT_TRUE(m_view->Form()->rect().contains(sheet->geometry()));
    EXPECT_GE(sheet->currentWidget()->width(), m_view->PhysicalPage()->Units().X(413));
    EXPECT_EQ(m_view->GoToBox()->geometry(), m_view->Units().Rect(29, 327, 40, 14));
    // The buttons under the sheet follow its lower edge when the window is taller than the form.
    const int taller = m_view->Form()->height() - m_view->Form()->minimumHeight();
    EXPECT_EQ(m_view->PrintButton()->geometry(), m_view->Units().Rect(514, 351, 50, 14).translated(0, taller));

    const ReportLabels& labels = m_view->Labels();
    EXPECT_EQ(labels.title, "ADSL Test Report");
    EXPECT_EQ(labels.recordHeading, "Test Record No");
    EXPECT_EQ(labels.noiseMargin, "Noise Margin");
    EXPECT_EQ(labels.down, "Down");
}

TEST_F(FormRecordTest, TakesTheDataWindowAndDropsWhatWasQueued) {
    CLinkManager* link = CLinkManager::Instance();
    // The fixture's browser is dropped before the block is queued, so the empty queue below can
    // only come from building the new one.
    m_view.reset();
    const uint8_t block[] = {'x', '\r', '\n'};
    link->QueueSend(block, sizeof block);
    m_view = std::make_unique<CFormRecord>(m_context);
    EXPECT_EQ(link->SendQueueCount(), 0u);
    EXPECT_EQ(link->GetDataWindow(), m_view->Window());
    EXPECT_EQ(m_frame.ClosedChildren(), 0);  // the main frame has closed the previous child
}

TEST_F(FormRecordTest, ListsTheFoldersRecordFilesNewestFirst) {
    // One common time for all files keeps their order fixed: c.dsl is 100 seconds old, a.dsl 200
    // and b.dsl 300, hence c, a, b. UPPER.DSL is the newest at 50 seconds, yet it must be missing
    // because the ending is matched by case.
    const auto now = fs::file_time_type::clock::now();
    const std::pair<const char*, int> files[] = {{"b.dsl", 300}, {"c.dsl", 100}, {"a.dsl", 200}, {"UPPER.DSL", 50}};
    for (auto [name, age] : files) {
        CTempFolder::Write(m_folder.File(name), "");
        fs::last_write_time(m_folder.File(name), now - std::chrono::seconds(age));
    }
    // A folder with the right ending and a hidden file with it must both stay out of the list.
    fs::create_directory(m_folder.File("folder.dsl"));
    CTempFolder::Write(m_folder.File(".hidden.dsl"), "");
    m_view->ListFolder(m_folder.Path());
    QStringList names;
    for (int row = 0; row < m_view->FileList()->count(); ++row) {
        names << m_view->FileList()->item(row)->text();
    }
    EXPECT_EQ(names, (QStringList{"c.dsl", "a.dsl", "b.dsl"}));
    EXPECT_EQ(m_view->PathDisplay()->text(), QString::fromStdString(m_folder.Path()));
    EXPECT_EQ(m_view->Folder(), m_folder.Path());

    // A folder that cannot be read lists nothing and says nothing.
    for (const std::string& unreadable : {m_folder.File("missing"), m_folder.File("b.dsl")}) {
        // One path does not exist and the other is a plain file. The path display still takes the
        // path asked for, although the list is emptied.
        m_view->ListFolder(unreadable);
        EXPECT_EQ(m_view->FileList()->count(), 0) << unreadable;
        EXPECT_EQ(m_view->PathDisplay()->text(), QString::fromStdString(unreadable));
    }
}

TEST_F(FormRecordTest, DoubleClickOpensRecordOneOfTheFileAndEnablesTheButtons) {
    CopyUploaded("DSL2010-1-27_9-5-3.dsl");
    Open("DSL2010-1-27_9-5-3.dsl");
    EXPECT_EQ(m_view->CurrentFile(), m_folder.File("DSL2010-1-27_9-5-3.dsl"));
    EXPECT_EQ(m_view->CurrentRecord(), 1);
    EXPECT_EQ(Box(), "1");
    EXPECT_TRUE(RecordButtonsEnabled(true));
    EXPECT_EQ(Shown("status"), "Connected");
    EXPECT_EQ(Shown("mode"), "G.DMT");
    EXPECT_EQ(Shown("kuaisu_dn"), "6400");
    EXPECT_EQ(Shown("power_dn"), "19.8");
    const std::vector<uint16_t>& bits = m_view->ChannelPage()->Bits();
    ASSERT_EQ(bits.size(), 512u);
    EXPECT_EQ(bits[38], 14);
    // The table's row number is the index into the bits, so row 39 shows the neighbour of the
    // value checked just above.
    EXPECT_EQ(m_view->ChannelPage()->List()->item(39, 1)->text(), "15");
}

TEST_F(FormRecordTest, SheetAndChannelChartGrowWithTheWindowAndTheRestKeepsItsPlace) {
    CopyUploaded("DSL2010-1-27_9-5-3.dsl");
    Open("DSL2010-1-27_9-5-3.dsl");
    const std::vector<uint16_t>& bits = m_view->ChannelPage()->Bits();
    ASSERT_EQ(bits.size(), 512u);
    QTabWidget* sheet = m_view->Sheet();
    sheet->setCurrentWidget(m_view->ChannelPage());
    // All places are measured at the smallest size first; the loop then expects each of them to
    // stay, move or grow by exactly the pixels added to the window.
    const QSize least = m_view->Form()->minimumSize();
    m_view->resize(least);
    // Lets the resize reach the layout; without it the geometry read next could still be that of
    // the old size.
    QApplication::processEvents();
    const QSize sheetLeast = sheet->size();
    QWidget* unmoved[] = {m_view->FileList(), m_view->PathDisplay(), m_view->GoToBox(), m_view->TurnButton(),
                          m_view->ChangeDirectoryButton()};
    std::vector<QRect> places;
    for (QWidget* widget : unmoved) {
        places.push_back(widget->geometry());
    }
    const QRect printPlace = m_view->PrintButton()->geometry();
    const QSize pageLeast = m_view->ChannelPage()->size();
    const CDialogUnits& du = m_view->ChannelPage()->Units();
    const QRect chart = du.Rect(7, 7, 386, 235);
    const QRect list = du.Rect(402, 7, 93, 233);

    for (const QSize extra : {QSize(0, 0), QSize(420, 260)}) {
        SCOPED_TRACE(::testing::Message() << extra.width() << "x" << extra.height());
        m_view->resize(least + extra);
        QApplication::processEvents();
        EXPECT_EQ(m_view->Form()->size(), least + extra);
        EXPECT_EQ(sheet->geometry(), QRect(QPoint(220, 30), sheetLeast + extra));
        for (size_t i = 0; i < places.size(); ++i) {
            EXPECT_EQ(unmoved[i]->geometry(), places[i]) << i;
        }
        // The buttons under the sheet follow its lower edge.
        EXPECT_EQ(m_view->PrintButton()->geometry(), printPlace.translated(0, extra.height()));
        EXPECT_GT(m_view->PrintButton()->y(), sheet->geometry().bottom());

        // Inside the page the chart takes the room; the list keeps its width at the right.
        CPageRecordChannel* page = m_view->ChannelPage();
        EXPECT_EQ(page->size(), pageLeast + extra);
        // Counted from the page's own minimum, not the window's, because the rectangles in dialog
        // units describe the page at its minimum size.
        const QSize pageExtra = page->size() - page->minimumSize();
        // Only the right and lower edges move, so the chart grows in both directions from a fixed
        // corner.
        EXPECT_EQ(page->Chart()->geometry(), chart.adjusted(0, 0, pageExtra.width(), pageExtra.height()));
        // The list shifts right by the whole extra width and grows only in height. With 100 by 50
        // pixels to spare it stands 100 further right and is 50 taller, at the same width.
        EXPECT_EQ(page->List()->geometry(),
                  list.translated(pageExtra.width(), 0).adjusted(0, 0, 0, pageExtra.height()));
        QTableWidget* tones = page->List();
        EXPECT_FALSE(tones->horizontalScrollBar()->isVisible());
        // The two columns fill the viewport exactly, leaving neither a gap nor anything to scroll
        // sideways.
        EXPECT_EQ(tones->columnWidth(0) + tones->columnWidth(1), tones->viewport()->width());

        // Halfway up the first bit level (above the ticks), each pixel of the tone area shows a bar
        // exactly when the tone the stretched scale puts under it has bits.
        const QRect client = page->Chart()->ClientRect();
        const BitChartGeometry g = ChartGeometry(client.width(), client.height(), ChartScale::Stretched);
        // At half the height of one bit, a bar of one bit is already crossed, so this single row
        // of pixels tells tones with bits from those without.
        const int y = (g.baseline + g.LevelY(1)) / 2;
        ASSERT_LT(y, g.baseline - 6);
        const QImage shown = page->Chart()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int bars = 0;
        // The end is the left edge of the tone after the last, so x stays within the tone area and
        // ToneAt gives a valid index into the bits.
        for (int x = g.ToneX(0); x < g.ToneX(ToneScale::kTones); ++x) {
            const int tone = g.tones.ToneAt(x);
            // RGB32 does not promise the top byte, so it is set before comparing with qRgb, which
            // has it at 0xFF. The client offset turns chart coordinates into those of the grabbed
            // image.
            const bool red = (shown.pixel(client.x() + x, client.y() + y) | 0xFF000000u) == qRgb(255, 0, 0);
            ASSERT_EQ(red, bits[tone] > 0) << "x " << x << " tone " << tone;
            bars += red ? 1 : 0;
        }
        // Both kinds of column must occur, otherwise the comparison above would have tested only
        // one direction.
        EXPECT_GT(bars, 0);
        EXPECT_LT(bars, g.tones.width);
    }
}

TEST_F(FormRecordTest, ArrowsStepWithinOneToFifty) {
    CopyUploaded("r.dsl");
    Open("r.dsl");
    struct Step {
        QPushButton* button;
        int record;
        const char* status;
        const char* mode;
    };
    const Step steps[] = {
        {m_view->PreviousButton(), 1, "Connected", "G.DMT"},  // "<<" at 1 changes nothing
        {m_view->NextButton(), 2, "Connected", "T1.413"},    {m_view->LastButton(), 50, "linking", "-"},
        {m_view->NextButton(), 50, "linking", "-"},  // ">>" at 50 changes nothing
        {m_view->PreviousButton(), 49, nullptr, nullptr},    {m_view->FirstButton(), 1, "Connected", "G.DMT"},
    };
    // The steps build on each other: the record goes 1, 2, 50, 50, 49 and back to 1, so a row
    // can't be moved without changing those after it. A null status means that the record's
    // contents are not compared.
    for (const Step& step : steps) {
        m_view->GoToBox()->setText("17");  // typing alone does nothing; each arrow rewrites the box
        step.button->click();
        EXPECT_EQ(m_view->CurrentRecord(), step.record) << step.button->text().toStdString();
        EXPECT_EQ(Box(), QString::number(step.record));
        if (step.status != nullptr) {
            EXPECT_EQ(Shown("status"), step.status) << step.record;
            EXPECT_EQ(Shown("mode"), step.mode) << step.record;
        }
    }
}

TEST_F(FormRecordTest, TurnGoesToANumberInRangeAndPutsAnyOtherBack) {
    const std::string path = m_folder.File("r.dsl");
    std::map<int, RecordKeys> records;
    for (int n = 1; n <= 50; ++n) {
        // A different status in every record shows which one was really loaded, not just which
        // number is displayed.
        records[n] = {{"status", "state " + std::to_string(n)}};
    }
    ASSERT_TRUE(WriteRecords(path, records));
    Open("r.dsl");
    // Spaces around the number are accepted.
    Turn(" 7 ");
    EXPECT_EQ(m_view->CurrentRecord(), 7);
    EXPECT_EQ(Shown("status"), "state 7");
    // The last number is beyond a 32-bit int, whose maximum is 2147483647, and must still count as
    // a number out of range: the old number returns, with no message box to answer.
    for (const char* refused : {"0", "51", "-3", "99999999999"}) {
        // Takes the focus away first, so that finding it in the box afterwards shows that "turn"
        // put it there.
        m_view->FirstButton()->setFocus();
        Turn(QString::fromLatin1(refused));
        EXPECT_EQ(m_view->window()->focusWidget(), m_view->GoToBox()) << refused;
        EXPECT_EQ(m_view->CurrentRecord(), 7) << refused;
        EXPECT_EQ(Box(), "7") << refused;
        EXPECT_EQ(Shown("status"), "state 7") << refused;
    }
    // Enter in the box presses "turn".
    m_view->GoToBox()->setText("12");
    QTest::keyClick(m_view->GoToBox(), Qt::Key_Return);
    EXPECT_EQ(m_view->CurrentRecord(), 12);
    EXPECT_EQ(Shown("status"), "state 12");
}

TEST_F(FormRecordTest, TurnWithTextThatIsNoNumberPromptsAndShowsTheRecordAgain) {
    const std::string path = m_folder.File("r.dsl");
    // Only record 3 is written. Opening shows record 1, and two steps forward reach it.
    ASSERT_TRUE(WriteRecords(path, {{3, {{"status", "before"}}}}));
    Open("r.dsl");
    m_view->NextButton()->click();
    m_view->NextButton()->click();
    // The file changes on disk while it is open, so "after" can appear only if a refused text
    // makes the browser read the record again.
    ASSERT_TRUE(WriteRecords(path, {{3, {{"status", "after"}}}}));
    // The whole text has to be an integer: "4x" is not taken as 4, nor "2.5" as 2.
    for (const char* text : {"abc", "", "4x", "2.5"}) {
        CMessageBoxAnswer answer(QMessageBox::Ok);
        Turn(QString::fromLatin1(text));
        EXPECT_TRUE(answer.Seen().shown) << text;
        EXPECT_EQ(answer.Seen().text, "Please enter an integer.");
        EXPECT_EQ(answer.Seen().caption, "Varnel xDSL Test Management Software ");
        EXPECT_EQ(answer.Seen().icon, QMessageBox::Warning);
        EXPECT_EQ(m_view->CurrentRecord(), 3);
        EXPECT_EQ(Shown("status"), "after");  // read again
        // The refused text stays in the box and is selected, ready to be typed over, whereas a
        // number out of range is replaced by the current one.
        EXPECT_EQ(Box(), QString::fromLatin1(text));
        EXPECT_EQ(m_view->window()->focusWidget(), m_view->GoToBox());
        EXPECT_EQ(m_view->GoToBox()->selectedText(), QString::fromLatin1(text));
        m_view->FirstButton()->setFocus();
    }
}

TEST_F(FormRecordTest, EnterBeforeAFileIsOpenDoesNothing) {
    m_view->GoToBox()->setText("abc");
    CMessageBoxAnswer answer(QMessageBox::Ok);
    QTest::keyClick(m_view->GoToBox(), Qt::Key_Return);
    // Gives a message box the time to appear before the test concludes that there was none.
    RunEvents(std::chrono::milliseconds(50));
    EXPECT_FALSE(answer.Seen().shown);
    EXPECT_EQ(m_view->CurrentRecord(), 0);
}

TEST_F(FormRecordTest, DoubleClickBesideTheNamesOpensTheFolderItselfAndLoadsNothing) {
    // Before any file: the record is 1, the file the folder, the buttons stay disabled.
    ASSERT_TRUE(WriteRecords(m_folder.File("r.dsl"), {{5, {{"status", "Connected"}, {"channelbits", "4,5,"}}}}));
    m_view->ListFolder(m_folder.Path());
    // Selects the only file first, so the test shows that a double-click on empty space does not
    // open the current row.
    m_view->FileList()->setCurrentRow(0);
    DoubleClickBesideTheNames();
    EXPECT_EQ(m_view->CurrentRecord(), 1);
    EXPECT_EQ(Box(), "1");
    // The path is made of the folder, a slash and an empty name, hence the slash at the end.
    EXPECT_EQ(m_view->CurrentFile(), m_folder.Path() + "/");
    EXPECT_TRUE(RecordButtonsEnabled(false));
    EXPECT_EQ(Shown("status"), "");

    // With a file open: the buttons stay enabled and now show the readers' defaults.
    Open("r.dsl");
    m_view->LastButton()->click();
    Turn("5");
    EXPECT_EQ(Shown("status"), "Connected");
    DoubleClickBesideTheNames();
    EXPECT_TRUE(m_view->FileList()->selectedItems().isEmpty());
    EXPECT_EQ(m_view->CurrentRecord(), 1);
    // The record number is already back at 1, but the page keeps the values of record 5 until a
    // step loads something.
    EXPECT_EQ(Shown("status"), "Connected");  // nothing loaded yet
    EXPECT_TRUE(RecordButtonsEnabled(true));
    // Reads record 2 from a path that is a folder: the status falls back to "-" and the other
    // boxes to empty.
    m_view->NextButton()->click();
    EXPECT_EQ(m_view->CurrentRecord(), 2);
    EXPECT_EQ(Shown("status"), "-");
    EXPECT_EQ(Shown("max_up"), "");
    EXPECT_TRUE(m_view->ChannelPage()->Bits().empty());
    // The bits are cleared, but the table keeps its old rows: "4,5," put 5 into row 1, and it
    // still stands there.
    EXPECT_EQ(m_view->ChannelPage()->List()->item(1, 1)->text(), "5");
}

TEST_F(FormRecordTest, AFileDeletedSinceListedShowsTheDefaults) {
    CopyUploaded("r.dsl");
    Open("r.dsl");
    fs::remove(m_folder.File("r.dsl"));
    // Each step reads the file from disk, so its removal shows at the next one.
    m_view->NextButton()->click();
    EXPECT_EQ(Shown("status"), "-");
    EXPECT_EQ(Shown("kuaisu_dn"), "");
    EXPECT_TRUE(m_view->ChannelPage()->Bits().empty());
}

// A sparse file larger than any record file: refused with the reason, no steps offered.
TEST_F(FormRecordTest, AFileTooLargeForARecordFileIsRefusedWithTheReason) {
    CopyUploaded("huge.dsl");
    // 16 << 20 is 16777216 bytes, and the file is stretched one byte past it. It still starts with
    // valid records, so only its size can be the ground for refusing it.
    ASSERT_EQ(truncate(m_folder.File("huge.dsl").c_str(), (16 << 20) + 1), 0);
    // Has to be in place before the file is opened, because the message box appears during the
    // double-click and blocks until it is answered.
    CMessageBoxAnswer answer(QMessageBox::Ok);
    Open("huge.dsl");
    ASSERT_TRUE(answer.Seen().shown);
    EXPECT_EQ(answer.Seen().text.toStdString(), m_folder.File("huge.dsl") + " is too large for a record file");
    EXPECT_TRUE(RecordButtonsEnabled(false));
    EXPECT_EQ(Shown("status"), "-");
}

TEST_F(FormRecordTest, ChangeDirectoryListsTheNewFolderWhileTheArrowsKeepTheOpenFile) {
    CopyUploaded("first.dsl");
    Open("first.dsl");
    CTempFolder other;
    ASSERT_TRUE(other.Ok());
    // An empty file is enough, as the listing does not look at the contents.
    CTempFolder::Write(other.File("second.dsl"), "");

    // Cancelled: nothing changes.
    {
        CModalAnswer<QDialog> cancel([](QDialog* dialog) { dialog->reject(); });
        m_view->ChangeDirectoryButton()->click();
    }
    EXPECT_EQ(m_view->Folder(), m_folder.Path());
    EXPECT_EQ(m_view->FileList()->count(), 1);

    // Picked through the folder dialog.
    {
        CModalAnswer<QDialog> pick([&](QDialog* dialog) {
            QFileDialog* files = dialog->findChild<QFileDialog*>();
            files->setDirectory(QString::fromStdString(other.Path()));
            // accept() is protected in QFileDialog, but as a slot it can be called by name.
            QMetaObject::invokeMethod(files, "accept");
        });
        m_view->ChangeDirectoryButton()->click();
    }
    EXPECT_EQ(m_view->Folder(), other.Path());
    ASSERT_EQ(m_view->FileList()->count(), 1);
    EXPECT_EQ(m_view->FileList()->item(0)->text(), "second.dsl");
    EXPECT_EQ(m_view->PathDisplay()->text(), QString::fromStdString(other.Path()));

    EXPECT_EQ(m_view->CurrentFile(), m_folder.File("first.dsl"));
    EXPECT_EQ(m_view->CurrentRecord(), 1);
    EXPECT_TRUE(RecordButtonsEnabled(true));
    m_view->NextButton()->click();
    // T1.413 is the mode in record 2 of the copied file; second.dsl is empty and would show "-".
    EXPECT_EQ(Shown("mode"), "T1.413");
}

// The browser opens at the folder last picked, else at the folder of the last upload, while
// that folder is there; "change directory" starts at the folder listed and remembers its pick.
TEST_F(FormRecordTest, OpensAtTheLastFolderPickedElseTheLastUploadsAndThePickerStartsThere) {
    CTempFolder picked;
    CTempFolder uploaded;
    ASSERT_TRUE(picked.Ok() && uploaded.Ok());
    CTempFolder::Write(picked.File("p.dsl"), "");
    CTempFolder::Write(uploaded.File("u.dsl"), "");
    // Never created, so it stands for a remembered folder that has since disappeared.
    const QString gone = QString::fromStdString(m_folder.File("gone"));
    const struct {
        QString last, upload;
        std::string listed;
    } cases[] = {
        {"", "", ""},
        {"", QString::fromStdString(uploaded.Path()), uploaded.Path()},
        {QString::fromStdString(picked.Path()), QString::fromStdString(uploaded.Path()), picked.Path()},
        {gone, QString::fromStdString(uploaded.Path()), uploaded.Path()},
        {gone, gone, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed);
        // Clears what the previous case stored, so that an empty string in the table really means
        // a missing setting.
        ForgetFolders();
        if (!c.last.isEmpty()) {
            QSettings().setValue(kLastRecordFolderSetting, c.last);
        }
        if (!c.upload.isEmpty()) {
            QSettings().setValue(kLastUploadFolderSetting, c.upload);
        }
        Reopen();
        EXPECT_EQ(m_view->Folder(), c.listed);
        EXPECT_EQ(m_view->FileList()->count(), c.listed.empty() ? 0 : 1);
    }

    // With only the upload's folder set, the browser lists that one, and the picker must start at
    // the folder listed although none was ever picked.
    ForgetFolders();
    QSettings().setValue(kLastUploadFolderSetting, QString::fromStdString(uploaded.Path()));
    Reopen();
    QString startedAt;
    {
        CModalAnswer<QDialog> pick([&](QDialog* dialog) {
            QFileDialog* files = dialog->findChild<QFileDialog*>();
            startedAt = files->directory().absolutePath();
            files->setDirectory(QString::fromStdString(picked.Path()));
            QMetaObject::invokeMethod(files, "accept");
        });
        m_view->ChangeDirectoryButton()->click();
    }
    EXPECT_EQ(startedAt.toStdString(), uploaded.Path());
    EXPECT_EQ(QSettings().value(kLastRecordFolderSetting).toString().toStdString(), picked.Path());
    Reopen();
    // Both settings now exist, and the picked folder wins over the upload's.
    EXPECT_EQ(m_view->Folder(), picked.Path());
}

// A name too long for the list is elided in the middle and whole in its tool tip; the usual names
// of an upload show whole, without one.
TEST_F(FormRecordTest, LongFileNamesAreElidedWithTheWholeNameInTheToolTip) {
    const std::string usual = "DSL2010-12-27_19-59-53.dsl";
    // 9 + 60 + 11 = 80 characters, too wide for the list.
    const std::string longName = "Exchange " + std::string(60, 'x') + " line 4.dsl";
    CTempFolder::Write(m_folder.File(usual), "");
    CTempFolder::Write(m_folder.File(longName), "");
    m_view->ListFolder(m_folder.Path());
    QListWidget* list = m_view->FileList();
    ASSERT_EQ(list->count(), 2);
    // Looks at each row by its name, so the test does not depend on which of two files written
    // moments apart counts as newer.
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        // The item's data holds the whole file name as bytes, while its text may be shortened.
        const QString name = QString::fromStdString(item->data(Qt::UserRole).toByteArray().toStdString());
        SCOPED_TRACE(name.toStdString());
        if (name.toStdString() == usual) {
            EXPECT_EQ(item->text(), name);
            EXPECT_EQ(item->toolTip(), "");
        } else {
            // U+2026 is the ellipsis character. It stands in the middle, so the end of the name,
            // which tells similar files apart, stays readable.
            EXPECT_TRUE(item->text().contains(QChar(0x2026)));
            EXPECT_TRUE(item->text().endsWith("line 4.dsl"));
            EXPECT_LT(list->fontMetrics().horizontalAdvance(item->text()), list->width());
            EXPECT_EQ(item->toolTip(), name);
        }
    }
}

TEST_F(FormRecordTest, PrintAsksThePrintingCodeWithTheOpenFileAndRecord) {
    // Connected before the click, since a spy records only the signals sent after it was made.
    QSignalSpy spy(m_view.get(), &CFormRecord::PrintRequested);
    CopyUploaded("r.dsl");
    Open("r.dsl");
    Turn("9");
    m_view->PrintButton()->click();
    EXPECT_EQ(spy.count(), 1);
    // The file and record are read from the view after the signal: they have to be those on
    // display when "print" was pressed.
    EXPECT_EQ(m_view->CurrentFile(), m_folder.File("r.dsl"));
    EXPECT_EQ(m_view->CurrentRecord(), 9);
}

}  // namespace
}  // namespace xdsl::test
