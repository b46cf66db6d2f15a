// The record browser's "print" as a user presses it, offscreen: the print range dialog, then a
// printer (a PDF file in place of the print dialog's choice), and the pages that come out; Cancel
// in either dialog prints nothing. The view factory's browser shows the system's print dialog.
#include "printer/print_command.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

#include "app/gui_helpers.h"
#include "app/view_factory.h"
#include "browser/form_record.h"
#include "browser/page_record_compare.h"
#include "link/link_manager.h"
#include "print/poppler.h"
#include "printer/print_range_dlg.h"
#include "support/fake_frame_services.h"
#include "support/manual_timers.h"
#include "support/record_files.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

using test::CModalAnswer;

class PrintCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.Ok());
        std::filesystem::copy_file(test::UploadedRecordFile(), m_folder.File("r.dsl"));
    }
    void TearDown() override {
        m_view.reset();
        CLinkManager::Instance()->SetDataWindow(0);
    }

    // A browser with r.dsl open at record `record`; "print" runs the command with `choose`.
    void OpenBrowser(QWidget* view, int record) {
        m_view.reset(qobject_cast<CFormRecord*>(view));
        ASSERT_NE(m_view, nullptr);
        m_view->resize(1280, 800);
        m_view->show();
        QApplication::processEvents();
        m_view->ListFolder(m_folder.Path());
        QApplication::processEvents();
        QListWidget* list = m_view->FileList();
        const QPoint at = list->visualItemRect(list->item(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        m_view->GoToBox()->setText(QString::number(record));
        m_view->TurnButton()->click();
        ASSERT_EQ(m_view->CurrentRecord(), record);
    }
    void OpenBrowser(int record) {
        auto* view = new CFormRecord(m_context);
        ConnectPrintCommand(view, [this](QWidget* owner) {
            ++m_printersChosen;
            m_printerOwner = owner;
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(QString::fromStdString(m_pdf));
            return printer;
        });
        OpenBrowser(view, record);
    }
    // Presses "print" and answers the range dialog with `choice`, `from` and `to`.
    void Print(int choice, int from = 1, int to = 1) {
        CModalAnswer<CPrintRangeDlg> answer([=](CPrintRangeDlg* dialog) {
            dialog->ChoiceButton(choice)->click();
            dialog->FromBox()->setText(QString::number(from));
            dialog->ToBox()->setText(QString::number(to));
            dialog->OkButton()->click();
        });
        m_view->PrintButton()->click();
    }

    test::CTempFolder m_folder;
    std::string m_pdf = m_folder.File("printed.pdf");
    test::CFakeFrameServices m_frame;
    test::CManualTimers m_timers;
    ViewContext m_context{m_frame, m_timers};
    std::unique_ptr<CFormRecord> m_view;
    int m_printersChosen = 0;
    QWidget* m_printerOwner = nullptr;
};

TEST_F(PrintCommandTest, TheCurrentRecordPrintsOnePageOfItsRecord) {
    OpenBrowser(9);
    Print(PrintCurrentRecord, 3, 2);  // the ends do not matter here
    EXPECT_EQ(m_printersChosen, 1);
    EXPECT_EQ(m_printerOwner, m_view.get());
    ASSERT_EQ(test::PdfPages(m_pdf), 1);
    const std::string text = test::PdfPageText(m_pdf, 1);
    EXPECT_NE(text.find("Test Record No.9"), std::string::npos) << text;
    EXPECT_NE(text.find("ADSL Test Report"), std::string::npos);
}

TEST_F(PrintCommandTest, TheComparisonPrintsOnePageThroughTheSamePrinterChoice) {
    OpenBrowser(1);
    m_view->CompareWith(m_folder.File("r.dsl"), 2);
    m_view->ComparePage()->PrintButton()->click();
    EXPECT_EQ(m_printersChosen, 1);
    EXPECT_EQ(m_printerOwner, m_view.get());
    ASSERT_EQ(test::PdfPages(m_pdf), 1);
    const std::string text = test::PdfPageText(m_pdf, 1);
    for (const char* expected : {"Record Comparison", "A: r.dsl \u00b7 No.1", "B: r.dsl \u00b7 No.2", "MaxRate",
                                 "Noise Margin", "Down B - A", "(worse)", "(better)", "kbit/s"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
}

TEST_F(PrintCommandTest, ARangePrintsOnePagePerRecordInOrder) {
    OpenBrowser(1);
    Print(PrintRecordRange, 48, 50);
    ASSERT_EQ(test::PdfPages(m_pdf), 3);
    for (int page = 1; page <= 3; ++page) {
        EXPECT_NE(test::PdfPageText(m_pdf, page).find("Test Record No." + std::to_string(47 + page)),
                  std::string::npos);
    }
}

TEST_F(PrintCommandTest, CancelInEitherDialogPrintsNothing) {
    OpenBrowser(2);
    {
        CModalAnswer<CPrintRangeDlg> cancel([](CPrintRangeDlg* dialog) { dialog->CancelButton()->click(); });
        m_view->PrintButton()->click();
    }
    EXPECT_EQ(m_printersChosen, 0);
    EXPECT_FALSE(std::filesystem::exists(m_pdf));

    // The view factory's browser asks the system's print dialog.
    OpenBrowser(CreateFormView(ViewRecords, m_context, nullptr), 2);
    bool printDialogShown = false;
    CModalAnswer<QPrintDialog> cancel([&](QPrintDialog* dialog) {
        printDialogShown = true;
        dialog->reject();
    });
    Print(PrintAllRecords);
    EXPECT_TRUE(printDialogShown);
    EXPECT_FALSE(std::filesystem::exists(m_pdf));
}

// A PDF file goes through the program's one file writer: a missing folder, or a pipe in place of
// the file, is reported with the reason and the pipe is left as it is.
TEST_F(PrintCommandTest, APdfFileThatCannotBeWrittenIsReportedWithTheReason) {
    const std::string fifo = m_folder.File("pipe.pdf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {m_folder.File("missing-folder/printed.pdf"), "No such file or directory"},
        {fifo, "Not a regular file"},
    };
    for (const auto& [pdf, reason] : cases) {
        m_pdf = pdf;
        OpenBrowser(1);
        test::CMessageBoxAnswer answer(QMessageBox::Ok);
        Print(PrintCurrentRecord);
        ASSERT_TRUE(answer.Seen().shown);
        EXPECT_EQ(answer.Seen().text.toStdString(), "The report could not be printed.\n" + pdf + ": " + reason);
        EXPECT_EQ(answer.Seen().caption, "Varnel xDSL Test Management Software ");
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

}  // namespace
}  // namespace xdsl
