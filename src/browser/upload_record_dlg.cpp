/*
 * Runs the upload of a tester's records into a file chosen by the user. Button clicks, link events
 * and two timers are passed to m_upload, which holds the state; after each of them Show brings the
 * controls, the timers and the link's loss flag in line with that state. A handler that sees the
 * upload end badly also queues a message box. Closing by any route passes through done, which
 * stops the timers and gives up the data window.
 */
#include "browser/upload_record_dlg.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include "link/link_manager.h"
#include "platform/program_title.h"
#include "records/record_folder.h"
#include "records/record_format.h"
#include "ui/form_builder.h"

namespace xdsl {
namespace {

// The template, in dialog units: the status line and the progress bar across the top, the name
// of the chosen file below them, and the buttons in the order they are used.
constexpr int kWidth = 200;
constexpr int kHeight = 70;
constexpr int kMargin = 7;
constexpr int kInner = kWidth - 2 * kMargin;
constexpr int kButtonWidth = 56;
// The three buttons start at 7, (200 - 56) / 2 = 72 and 200 - 7 - 56 = 137, which leaves gaps of 9
// units between them.
constexpr int kButtonY = 49;
constexpr int kCountWidth = 64;

}  // namespace

// The order of the last steps matters: both timers must exist before the first Show, which uses
// them, and the data window must exist before Open, which takes its handle.
CUploadRecordDlg::CUploadRecordDlg(const ViewContext& context, QWidget* parent, SaveFileChooser chooser)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_context(context),
      m_chooser(std::move(chooser)),
      m_upload(SystemClock()) {
    m_context.frame.CloseActiveChild();
    setModal(true);
    setWindowTitle(QStringLiteral("File read"));
    CFormBuilder form(this);
    setFixedSize(form.Units().Size(kWidth, kHeight));
    m_status = form.Label(kMargin, 7, kInner, 9, QString());
    m_progress = form.Place(new QProgressBar, kMargin, 19, kInner, 11);
    m_progress->setRange(1, kRecordCount);
    m_progress->setTextVisible(false);
    m_progress->reset();
    // The width is 186 - 64 - 4 = 118 units, so the line ends at 125, four units before the record
    // count at 129.
    m_fileLine = form.Label(kMargin, 34, kInner - kCountWidth - 4, 8, QString());
    QPalette quiet = m_fileLine->palette();
    quiet.setColor(QPalette::WindowText, quiet.color(QPalette::PlaceholderText));
    m_fileLine->setPalette(quiet);
    m_countLine = form.Label(kWidth - kMargin - kCountWidth, 34, kCountWidth, 8, QString());
    m_countLine->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_path = form.Button(kMargin, kButtonY, kButtonWidth, 14, QStringLiteral("path.."));
    m_read = form.Button((kWidth - kButtonWidth) / 2, kButtonY, kButtonWidth, 14, QStringLiteral("read"));
    m_close = form.Button(kWidth - kMargin - kButtonWidth, kButtonY, kButtonWidth, 14, QStringLiteral("close"));
    connect(m_path, &QPushButton::clicked, this, &CUploadRecordDlg::OnPath);
    connect(m_read, &QPushButton::clicked, this, &CUploadRecordDlg::OnRead);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    m_retryTimer = m_context.timers.CreateTimer([this] {
        m_upload.OnRetryTimer();
        Show();
    });
    m_timeoutTimer = m_context.timers.CreateTimer([this] { OnTimeout(); });
    m_dataWindow.emplace(static_cast<ILinkEvents&>(*this));
    m_upload.Open(m_dataWindow->Window());
    Show();
    m_path->setFocus();
}

// Show may have set the loss flag, and the dialog can be destroyed without having been closed
// through done, so the flag is cleared here too.
CUploadRecordDlg::~CUploadRecordDlg() {
    if (CLinkManager* link = CLinkManager::Instance()) {
        link->SetLossShownByDataWindow(false);
    }
}

// The parts are not padded with zeros: a time of 09:07:03 gives "9-7-3", so sorting these names as
// text does not sort them by time.
QString CUploadRecordDlg::ProposedFileName(const QDateTime& local) {
    const QDate date = local.date();
    const QTime time = local.time();
    return QString::asprintf("DSL%d-%d-%d_%d-%d-%d", date.year(), date.month(), date.day(), time.hour(), time.minute(),
                             time.second());
}

// Returns an empty string when the user cancels. A name that already exists is accepted without a
// prompt from the dialog.
QString CUploadRecordDlg::AskForRecordFile(QWidget* owner, const QString& proposedName) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(QString::fromLatin1(kDefaultSuffix));
    dialog.setNameFilter(QString::fromLatin1(kFilter));
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().first();
}

QWidget* CUploadRecordDlg::Control(int id) const {
    switch (id) {
        case kStatusLine:
            return m_status;
        case kProgressBar:
            return m_progress;
        case kReadButton:
            return m_read;
        case kPathButton:
            return m_path;
        case kCloseButton:
            return m_close;
        default:
            return nullptr;
    }
}

void CUploadRecordDlg::OnPath() {
    // The earlier choice is dropped before the dialog opens; a cancelled dialog returns an empty
    // path, which never reaches SetFile.
    m_upload.ClearFile();
    Show();
    const QString path = m_chooser(this, ProposedFileName(QDateTime::currentDateTime()));
    if (!path.isEmpty()) {
        m_upload.SetFile(QFile::encodeName(path).toStdString());
    }
    // The line keeps naming the file of the last upload until another one is chosen.
    m_fileLine->setToolTip(path);
    // The text is shortened to the label's width by cutting out its middle, so that the start of
    // the path and the file name stay visible.
    m_fileLine->setText(m_fileLine->fontMetrics().elidedText(path, Qt::ElideMiddle, m_fileLine->width()));
    Show();
}

// Only here is the timeout started, so it runs from the press of "read"; the Show that follows can
// stop it but not start it.
void CUploadRecordDlg::OnRead() {
    if (m_upload.Read()) {
        m_retryTimer->Start(CRecordUpload::kRetryPeriod);
        m_timeoutTimer->Start(CRecordUpload::kUploadTimeout);
    }
    Show();
}

void CUploadRecordDlg::OnLinkFrame(const LinkFrame& frame) {
    OnUploadFrame(frame.bytes.data(), frame.bytes.size());
}

// A refresh brings no bytes of its own; it is passed on as a null frame of length 0, which OnFrame
// has to accept.
void CUploadRecordDlg::OnStatisticsRefresh(uint64_t /*generation*/) {
    OnUploadFrame(nullptr, 0);
}

void CUploadRecordDlg::OnBitsRefresh() {
    OnUploadFrame(nullptr, 0);
}

// Compares the state before and after the frame, so that only the frame that causes the failure
// queues the box, not those that follow it.
void CUploadRecordDlg::OnUploadFrame(const uint8_t* frame, size_t length) {
    const bool failedBefore = m_upload.GetState() == CRecordUpload::Failed;
    const int writtenBefore = m_upload.RecordsWritten();
    m_upload.OnFrame(frame, length);
    // Holds only when the count leaves 0: going from 0 to 1 stores the folder, going from 1 to 2
    // does not, and an upload that writes nothing leaves the setting alone.
    if (writtenBefore == 0 && m_upload.RecordsWritten() > 0) {
        // The record browser opens here next time, unless the user has picked a folder there.
        const QString file = QFile::decodeName(QByteArray::fromStdString(m_upload.File()));
        QSettings().setValue(QString::fromLatin1(kLastUploadFolderSetting), QFileInfo(file).absolutePath());
    }
    Show();
    if (!failedBefore && m_upload.GetState() == CRecordUpload::Failed) {
        ReportEnd();
    }
}

// A loss matters only while an upload runs; at other times there is nothing to end, and no box is
// shown.
void CUploadRecordDlg::OnLinkStateChange(const LinkStateChange& change) {
    if (change.state != LinkState::Lost || !m_upload.Running()) {
        return;
    }
    m_upload.OnLinkLost();
    Show();
    ReportEnd();
}

void CUploadRecordDlg::OnTimeout() {
    // Read before the timer is handled, since that may end the upload; a late tick on an upload
    // already over then reports nothing.
    const bool running = m_upload.Running();
    m_upload.OnTimeoutTimer();
    Show();
    if (running && m_upload.GetState() == CRecordUpload::TimedOut) {
        ReportEnd();
    }
}

// Escape and the title bar's close button arrive here, while "close" goes through accept and is
// not asked about. "No" is the default, so a stray Enter keeps the upload going.
void CUploadRecordDlg::reject() {
    if (m_upload.Running()) {
        const QString question =
            QStringLiteral("Stop the upload? ") + QString::fromLocal8Bit(m_upload.KeptRecordsInFileText());
        QMessageBox box(QMessageBox::Question, QString::fromLatin1(kAppName), question,
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes) {
            return;
        }
    }
    QDialog::reject();
}

// Both accept and reject end in this method, so the clean-up stands here once. The base class
// comes last, when no timer or link event can reach the dialog any more.
void CUploadRecordDlg::done(int result) {
    m_retryTimer->Stop();
    m_timeoutTimer->Stop();
    if (CLinkManager* link = CLinkManager::Instance()) {
        link->SetLossShownByDataWindow(false);
    }
    // Frames that still come are dropped as for a destroyed window; the link goes on naming the
    // handle until another window registers.
    m_dataWindow.reset();
    QDialog::done(result);
}

void CUploadRecordDlg::Show() {
    const QString status = QString::fromLatin1(m_upload.StatusText());
    if (m_status->text() != status) {
        m_status->setText(status);
    }
    // The bar's range starts at 1 and a value outside the range is ignored, so setting 0 would
    // leave the old bar standing; reset clears it.
    if (m_upload.Progress() == 0) {
        m_progress->reset();
    } else {
        m_progress->setValue(m_upload.Progress());
    }
    m_read->setEnabled(m_upload.ReadEnabled());
    m_path->setEnabled(m_upload.PathEnabled());
    m_close->setEnabled(m_upload.CloseEnabled());
    // A running timer is left alone. Show is called for every frame, and restarting the timer each
    // time could put off the retry for as long as frames keep coming.
    if (!m_upload.RetryRunning()) {
        m_retryTimer->Stop();
    } else if (!m_retryTimer->IsActive()) {
        m_retryTimer->Start(CRecordUpload::kRetryPeriod);
    }
    if (!m_upload.TimeoutRunning()) {
        m_timeoutTimer->Stop();
    }
    const int written = m_upload.RecordsWritten();
    m_countLine->setText(written > 0 ? QStringLiteral("Record %1 of %2").arg(written).arg(kRecordCount) : QString());
    if (CLinkManager* link = CLinkManager::Instance()) {
        // While an upload runs, this dialog reports a lost link itself, through the box that
        // OnLinkStateChange queues; the flag follows the running state in both directions.
        link->SetLossShownByDataWindow(m_upload.Running());
    }
}

// The box runs an event loop of its own, so it is opened from the event queue after the calling
// handler has returned. With the dialog as context, the call is dropped if the dialog is destroyed
// first.
void CUploadRecordDlg::ReportEnd() {
    QTimer::singleShot(0, this, &CUploadRecordDlg::ShowEndBox);
}

void CUploadRecordDlg::ShowEndBox() {
    // The text is taken when the box opens, not when it was queued. The failure text always holds
    // at least a line break, so only the other branch can come out empty.
    const QString text =
        m_upload.GetState() == CRecordUpload::Failed
            ? QString::fromLatin1(CRecordUpload::kFailedText) + '\n' + QString::fromLocal8Bit(m_upload.FailureReason())
            : QString::fromLocal8Bit(m_upload.EndedEarlyText());
    if (text.isEmpty()) {
        return;  // a new upload has begun in the meantime
    }
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kAppName), text, QMessageBox::Ok, this);
    box.exec();
}

}  // namespace xdsl
