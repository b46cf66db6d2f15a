// "print" in the record browser through a real print queue: a cupsd of the test's own (in a
// temporary folder, on a socket there, stopped by its process id at the end) with one cups-pdf
// queue as its default printer. The browser's print command shows the range dialog and the
// system's print dialog, which offers that queue; the job's output must have one page per record
// and its first page must look as the same page printed straight into a PDF file (compared as
// pictures: cups-pdf rewrites the fonts). Without root, cupsd or cups-pdf the test is skipped and
// says why; with XDSLTM_REQUIRE_PRINT_QUEUE set (as in CI) it fails instead.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "app/gui_helpers.h"
#include "app/view_factory.h"
#include "browser/form_record.h"
#include "link/link_manager.h"
#include "print/poppler.h"
#include "print/report_device.h"
#include "print/test_report.h"
#include "printer/print_range_dlg.h"
#include "support/child_process.h"
#include "support/fake_frame_services.h"
#include "support/manual_timers.h"
#include "support/private_user_folders.h"
#include "support/record_files.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace xdsl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kQueue = "xdsltm-check";
constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kLpadmin = "/usr/sbin/lpadmin";
constexpr const char* kLpstat = "/usr/bin/lpstat";
constexpr const char* kBackend = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd";
constexpr const char* kCupsPdfConfig = "/etc/cups/cups-pdf.conf";
// cups-pdf files the jobs of a user the system does not know under this folder, unless its
// configuration names another.
constexpr const char* kAnonymousFolder = "/var/spool/cups-pdf/ANONYMOUS";
// The job's user: unknown to the system, so that cups-pdf writes into its spool folder, not into
// a home folder, and named after this process, so that its file is told from those of other runs
// by the author cups-pdf writes into it.
std::string JobUser() {
    return "xdsltm-print-check-" + std::to_string(getpid());
}

bool IsJobOutput(const fs::path& file) {
    const test::ProcessResult info = test::RunProcess("/usr/bin/pdfinfo", {file.string()}, 30);
    return info.status == 0 && info.out.find(JobUser()) != std::string::npos;
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

// The folder cups-pdf writes anonymous jobs into.
std::string AnonymousFolder() {
    std::ifstream config(kCupsPdfConfig);
    for (std::string line; std::getline(config, line);) {
        std::istringstream words(line);
        std::string key, value;
        if (words >> key >> value && key == "AnonDirName") {
            return value;
        }
    }
    return kAnonymousFolder;
}

// A cupsd of the test's own with one cups-pdf queue, for the life of the object.
class CPrivatePrintQueue {
  public:
    CPrivatePrintQueue() { m_reason = SetUp(); }
    ~CPrivatePrintQueue() {
        if (m_cupsd) {
            m_cupsd->Signal(SIGTERM);
            m_cupsd->Wait(10s);
        }
        std::error_code error;
        fs::remove_all(m_root, error);
    }
    CPrivatePrintQueue(const CPrivatePrintQueue&) = delete;
    CPrivatePrintQueue& operator=(const CPrivatePrintQueue&) = delete;

    bool Ok() const { return m_reason.empty(); }
    const std::string& Reason() const { return m_reason; }
    const std::string& Socket() const { return m_socket; }
    const std::string& OutputFolder() const { return m_output; }
    // The end of the scheduler's log, for a job that went wrong.
    std::string LogTail() const {
        const std::string log = test::CTempFolder::Read(m_root + "/log/error_log");
        return log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    }

  private:
    std::string SetUp() {
        if (geteuid() != 0) {
            return "the cups-pdf backend runs only under a cupsd started as root";
        }
        for (const char* needed : {kCupsd, kLpadmin, kLpstat, kBackend, kPpd}) {
            if (!fs::exists(needed)) {
                return std::string(needed) + " is missing (packages cups and printer-driver-cups-pdf)";
            }
        }
        m_output = AnonymousFolder();
        if (!fs::is_directory(m_output)) {
            return "cups-pdf's folder for anonymous jobs " + m_output + " is missing";
        }
        std::string pattern = (fs::temp_directory_path() / "xdsltm-cups-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            return "no temporary folder";
        }
        m_root = pattern;
        const fs::path root = m_root;
        for (const char* folder : {"conf", "spool", "cache", "state", "log", "tmp"}) {
            fs::create_directory(root / folder);
        }
        // cupsd drops to its own user for the filters: they must get through and write a temporary file.
        chmod(m_root.c_str(), 0755);
        chmod((root / "tmp").c_str(), 01777);
        m_socket = (root / "cups.sock").string();
        const std::string r = root.string();
        WriteFile(root / "conf/cups-files.conf", "ServerRoot " + r + "/conf\nRequestRoot " + r + "/spool\nCacheDir " +
                                                     r + "/cache\nStateDir " + r + "/state\nTempDir " + r +
                                                     "/tmp\nAccessLog " + r + "/log/access_log\nErrorLog " + r +
                                                     "/log/error_log\nPageLog " + r + "/log/page_log\nPrintcap " + r +
                                                     "/printcap\nSystemGroup root\nUser lp\nGroup lp\n");
        WriteFile(root / "conf/cupsd.conf", "LogLevel info\nListen " + m_socket +
                                                "\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                                "</Policy>\n");
        m_cupsd = std::make_unique<test::CChildProcess>(
            kCupsd, std::vector<std::string>{"-f", "-c", r + "/conf/cupsd.conf", "-s", r + "/conf/cups-files.conf"});
        if (!m_cupsd->Started()) {
            return "cupsd did not start";
        }
        const std::vector<std::string> env = {"CUPS_SERVER=" + m_socket};
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (test::RunProcess(kLpstat, {"-r"}, 5, env).out.find("is running") == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return "cupsd did not answer on " + m_socket + ": " + m_cupsd->Err();
            }
            std::this_thread::sleep_for(100ms);
        }
        const test::ProcessResult added =
            test::RunProcess(kLpadmin, {"-p", kQueue, "-E", "-v", "cups-pdf:/", "-P", kPpd}, 30, env);
        const test::ProcessResult chosen = test::RunProcess(kLpadmin, {"-d", kQueue}, 30, env);
        if (added.status != 0 || chosen.status != 0) {
            return "lpadmin could not add the cups-pdf queue: " + added.err + chosen.err;
        }
        return {};
    }

    std::string m_reason;
    std::string m_root;
    std::string m_socket;
    std::string m_output;
    std::unique_ptr<test::CChildProcess> m_cupsd;
};

std::set<fs::path> PdfFiles(const std::string& folder) {
    std::set<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".pdf") {
            files.insert(entry.path());
        }
    }
    return files;
}

// The share of pixels whose grey levels differ by more than a quarter of the scale, once both
// pictures are shrunk to a quarter: glyphs drawn from other font programs blur to the same grey.
double DifferentShare(const QImage& fullA, const QImage& fullB) {
    const QSize size = fullA.size() / 4;
    const QImage a = fullA.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage b = fullB.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int different = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64) {
                ++different;
            }
        }
    }
    return static_cast<double>(different) / (a.width() * a.height());
}

TEST(PrintQueue, PrintFromTheBrowserReachesTheQueueWithOnePagePerRecord) {
    CPrivatePrintQueue queue;
    if (!queue.Ok()) {
        if (std::getenv("XDSLTM_REQUIRE_PRINT_QUEUE") != nullptr) {
            FAIL() << "no print queue: " << queue.Reason();
        }
        GTEST_SKIP() << "no print queue to print to: " << queue.Reason();
    }
    // Before Qt's print support first asks the system for its printers.
    setenv("CUPS_SERVER", queue.Socket().c_str(), 1);
    setenv("CUPS_USER", JobUser().c_str(), 1);
    test::CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    fs::copy_file(test::UploadedRecordFile(), folder.File("r.dsl"));
    test::CFakeFrameServices frame;
    test::CManualTimers timers;
    ViewContext context{frame, timers};
    std::unique_ptr<CFormRecord> browser(qobject_cast<CFormRecord*>(CreateFormView(ViewRecords, context, nullptr)));
    ASSERT_NE(browser, nullptr);
    browser->resize(1280, 800);
    browser->show();
    QApplication::processEvents();
    browser->ListFolder(folder.Path());
    QApplication::processEvents();
    QListWidget* list = browser->FileList();
    const QPoint at = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);

    QString offered;
    {
        test::CModalAnswer<CPrintRangeDlg> range([](CPrintRangeDlg* dialog) {
            dialog->ChoiceButton(PrintRecordRange)->click();
            dialog->FromBox()->setText("1");
            dialog->ToBox()->setText("2");
            dialog->OkButton()->click();
        });
        test::CModalAnswer<QPrintDialog> printer([&offered](QPrintDialog* dialog) {
            offered = dialog->printer()->printerName();
            dialog->accept();
        });
        browser->PrintButton()->click();
    }
    ASSERT_EQ(offered, QString::fromLatin1(kQueue));

    // The job's file, once cups-pdf has written it whole.
    fs::path output;
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            for (const fs::path& file : PdfFiles(queue.OutputFolder())) {
                // Told by its author alone: a file left by an earlier run under the same name is
                // overwritten by this job, and its author then names this run.
                if (IsJobOutput(file)) {
                    output = file;
                    return true;
                }
            }
            return false;
        },
        60s))
        << "nothing came out of the queue into " << queue.OutputFolder() << "\n"
        << queue.LogTail();
    const std::string job = folder.File("job.pdf");
    fs::copy_file(output, job);
    fs::remove(output);
    EXPECT_EQ(test::PdfPages(job), 2);

    // The same page printed straight into a PDF file on the queue's paper.
    const std::string reference = folder.File("reference.pdf");
    {
        QPrinter queue(QPrinter::HighResolution);
        queue.setPrinterName(QString::fromLatin1(kQueue));
        QPdfWriter writer(QString::fromStdString(reference));
        writer.setPageLayout(queue.pageLayout());
        CPdfReportDevice device(writer);
        const int records[] = {1};
        ASSERT_TRUE(PrintTestReport(device, folder.File("r.dsl"), records, EnglishReportLabels()));
    }
    const QImage printed = test::PdfPageImage(job, 1, 50);
    const QImage expected = test::PdfPageImage(reference, 1, 50);
    ASSERT_FALSE(printed.isNull());
    ASSERT_EQ(printed.size(), expected.size());
    // Another record's page differs in about 1.6% of these pixels, the same page in none.
    EXPECT_LT(DifferentShare(printed, expected), 0.004);
    browser.reset();
    CLinkManager::Instance()->SetDataWindow(0);
}

}  // namespace
}  // namespace xdsl

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    xdsl::test::CPrivateUserFolders folders;
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnel xDSL Test Management Software "));
    return RUN_ALL_TESTS();
}
