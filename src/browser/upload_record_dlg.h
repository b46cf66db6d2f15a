// The File read dialog: fetches the tester's 50 stored records into a record file, one request
// and one record at a time, with a status line and a progress bar. The upload itself is
// CRecordUpload; this window shows it and drives it from its buttons, its two window timers and
// the frames it receives as the data window.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "records/record_upload.h"
#include "ui/data_window.h"
#include "ui/frame_services.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace xdsl {

// Built and shown modally by the main frame's File read command; UI thread only. Opening closes
// the main frame's active child window, then makes the dialog the data window (the link keeps
// naming it after it has closed, until another window registers). "path.." asks for the file in
// a save dialog, "read" starts the upload, "close" ends the dialog as OK; Esc and the close box
// end it as cancel, after asking first while an upload runs. Records written stay in the file
// whichever way the dialog ends. An upload that ends early (a record that cannot be written, the
// tester lost, timer 2 running out) leaves the dialog open and is reported in a message box that
// names the file and what it holds, once the handler that ended it has returned (so the receive
// thread is not held while the box is up). While an upload runs, the dialog alone reports a lost
// tester: the serial port shows no box of its own.
class CUploadRecordDlg : public QDialog, private ILinkEvents {
    Q_OBJECT
  public:
    // Asks where the records go, offering `proposedName` (without extension) in the current
    // folder; returns the confirmed full path, or an empty string when cancelled. `owner` is the
    // upload dialog.
    using SaveFileChooser = std::function<QString(QWidget* owner, const QString& proposedName)>;

    static constexpr int kStatusLine = 1095;
    static constexpr int kProgressBar = 1041;
    static constexpr int kReadButton = 1019;
    static constexpr int kPathButton = 1043;
    static constexpr int kCloseButton = 1042;
    inline static const char* const kDefaultSuffix = "dsl";
    inline static const char* const kFilter = "(*.dsl)";

    // `context` gives the main frame (whose active child is closed) and the source of timers 1
    // and 2; `chooser` replaces the save dialog (tests answer it).
    explicit CUploadRecordDlg(const ViewContext& context, QWidget* parent = nullptr,
                              SaveFileChooser chooser = AskForRecordFile);
    ~CUploadRecordDlg() override;

    // "DSL%d-%d-%d_%d-%d-%d" from the year, month, day, hour, minute and second of `local`.
    static QString ProposedFileName(const QDateTime& local);
    // The save dialog: the proposed name in the current folder, default suffix "dsl", the one
    // filter "(*.dsl)", and no question before an existing file is overwritten.
    static QString AskForRecordFile(QWidget* owner, const QString& proposedName);

    const CRecordUpload& Upload() const { return m_upload; }
    WindowHandle Window() const { return m_dataWindow ? m_dataWindow->Window() : 0; }
    // The control of a template id (the labels above), or nullptr.
    QWidget* Control(int id) const;
    QLabel* StatusLine() const { return m_status; }
    QProgressBar* ProgressBar() const { return m_progress; }
    QPushButton* ReadButton() const { return m_read; }
    QPushButton* PathButton() const { return m_path; }
    QPushButton* CloseButton() const { return m_close; }
    // The line under the bar that names the chosen file (its whole path as tool tip).
    QLabel* FileLine() const { return m_fileLine; }
    // Beside it, "Record 9 of 50" once a record has been written.
    QLabel* CountLine() const { return m_countLine; }

    // Esc and the close box: while an upload runs, asks "Stop the upload?" first; No goes on.
    void reject() override;
    // Every ending ("close", Esc, the close box) stops both timers and lets frames that still come
    // go unheard: the upload stops where it is.
    void done(int result) override;

  private:
    void OnPath();
    void OnRead();
    // Every event stops the retries of "read" (CRecordUpload::OnFrame); a frame may be a record,
    // and a loss of the device ends a running upload.
    void OnLinkFrame(const LinkFrame& frame) override;
    void OnStatisticsRefresh(uint64_t generation) override;
    void OnBitsRefresh() override;
    void OnLinkStateChange(const LinkStateChange& change) override;
    void OnUploadFrame(const uint8_t* frame, size_t length);
    void OnTimeout();
    // Brings the controls, the two timers and the link's loss-box flag up to date with the upload.
    void Show();
    // Shows why the upload ended early, after the handler that ended it has returned.
    void ReportEnd();
    void ShowEndBox();

    ViewContext m_context;
    SaveFileChooser m_chooser;
    CRecordUpload m_upload;
    QLabel* m_status;
    QProgressBar* m_progress;
    QPushButton* m_path;
    QPushButton* m_read;
    QPushButton* m_close;
    QLabel* m_fileLine;
    QLabel* m_countLine;
    std::unique_ptr<IWindowTimer> m_retryTimer;    // timer 1
    std::unique_ptr<IWindowTimer> m_timeoutTimer;  // timer 2
    std::optional<CDataWindow> m_dataWindow;       // taken after the active child has been closed
};

}  // namespace xdsl
