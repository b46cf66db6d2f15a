// CFormRecord: the record browser. The user picks a folder ("change directory"), sees its record
// files (newest at the top), opens one with a double-click and steps through its records 1 to 50
// with the arrow buttons or jumps to one with "turn"; the record shown fills the "Physical Info"
// and "Channel bits chart" pages of the property sheet beside the list. It talks to no tester but
// is the data window while it lives, so that the live views stop hearing from the link. It also
// holds what a printed report of the open file needs: the file, the record number and the report
// labels, as the print command's source; "print" only emits PrintRequested. "Compare…" (a button
// beside "print", and the file list's context menu) asks for a second record, from the open file
// or another listed one, and shows both on the "Comparison" page it then adds to the sheet.
// Created by the view factory inside a child frame; UI thread only. It reports nothing but a go-to text that is
// no whole number: a folder that cannot be read lists nothing, a file that is gone or a record it
// lacks shows the readers' defaults. It opens listing the folder last picked by "change
// directory", else the folder of the last upload, and the folder dialog starts at the folder
// listed. A name too long for the list is elided, whole in its tool tip.
#pragma once

#include <string>

#include "printer/print_source.h"
#include "records/report_labels.h"
#include "ui/data_window.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QAction;
class QTabWidget;

namespace xdsl {

class CPageRecordChannel;
class CPageRecordCompare;
class CPageRecordPhy;

class CFormRecord : public CDataWindowForm, public IPrintSource {
    Q_OBJECT
  public:
    explicit CFormRecord(const ViewContext& context, QWidget* parent = nullptr);
    ~CFormRecord() override;

    // The folder listed last (empty until one is picked).
    const std::string& Folder() const { return m_folder; }
    // The open record file's path (empty until a file is opened), for the report.
    const std::string& CurrentFile() const override { return m_file; }
    // The record shown: 0 until a file is opened, then 1 to 50.
    int CurrentRecord() const override { return m_record; }
    // Set at the first update.
    const ReportLabels& Labels() const override { return m_reportLabels; }
    QWidget* PrintOwner() override { return this; }
    void OnPrintRequested(std::function<void()> print) override;
    void OnComparisonPrintRequested(ComparisonPrint print) override;

    // Lists the record files of `folder`, as "change directory" does after the user picked it.
    void ListFolder(const std::string& folder);

    QLabel* PathDisplay() const { return m_pathDisplay; }
    QListWidget* FileList() const { return m_fileList; }
    QTabWidget* Sheet() const { return m_sheet; }
    CPageRecordPhy* PhysicalPage() const { return m_physicalPage; }
    CPageRecordChannel* ChannelPage() const { return m_channelPage; }
    QLineEdit* GoToBox() const { return m_goToBox; }
    QPushButton* TurnButton() const { return m_turn; }
    QPushButton* ChangeDirectoryButton() const { return m_changeDirectory; }
    QPushButton* FirstButton() const { return m_first; }
    QPushButton* PreviousButton() const { return m_previous; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* LastButton() const { return m_last; }
    QPushButton* PrintButton() const { return m_print; }
    QPushButton* CompareButton() const { return m_compare; }
    // The file list's context-menu entry "Compare…": the selected file preselected.
    QAction* CompareAction() const { return m_compareAction; }
    // Made at the first comparison and added to the sheet then.
    CPageRecordCompare* ComparePage() const { return m_comparePage; }

    // Compares the record shown with record `number` of the file at `path` on the comparison
    // page, and shows that page.
    void CompareWith(const std::string& path, int number);

  signals:
    // "print" was pressed; CurrentFile(), CurrentRecord() and Labels() say what to print.
    void PrintRequested();
    // The comparison page's "print" was pressed; ComparePage() says what to print.
    void ComparisonPrintRequested();

  protected:
    void OnInitialUpdate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The sheet takes the room the window gives; the buttons under it follow its lower edge.
    void Relayout(QSize extra) override;

  private:
    void OnChangeDirectory();
    // Opens the selected file (none selected: the folder itself) at record 1.
    void OnOpenSelected();
    void OnFirst();
    void OnPrevious();
    void OnNext();
    void OnLast();
    void OnTurn();
    // Asks for the record to compare the one shown with; `preselected` is the file first offered.
    void OnCompare(const std::string& preselected);
    // Both pages load record `m_record` of `m_file`, then the go-to box shows its number.
    void ShowRecord();
    void ShowNumber();
    // Controls to value: the go-to box into m_record. Text that is no whole number leaves m_record
    // as it was, shows the integer prompt and selects the text in the focused box.
    void ReadNumber();
    void EnableRecordButtons(bool enable);
    // Fits each name into the list's width, eliding the longer ones in the middle.
    void ElideNames();

    QLabel* m_pathCaption = nullptr;
    QLabel* m_pathDisplay = nullptr;
    QListWidget* m_fileList = nullptr;
    QTabWidget* m_sheet = nullptr;
    CPageRecordPhy* m_physicalPage = nullptr;
    CPageRecordChannel* m_channelPage = nullptr;
    QGroupBox* m_posGroup = nullptr;
    QLineEdit* m_goToBox = nullptr;
    QPushButton* m_turn = nullptr;
    QPushButton* m_changeDirectory = nullptr;
    QPushButton* m_first = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_last = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_compare = nullptr;
    QAction* m_compareAction = nullptr;
    CPageRecordCompare* m_comparePage = nullptr;

    QSize m_sheetLeast;  // the sheet's size at the form's least size
    int m_record = 0;
    std::string m_file;
    std::string m_folder;
    ReportLabels m_reportLabels;
};

}  // namespace xdsl
