// CCompareRecordDlg: "Compare…" of the record browser asks with it for the record to compare the
// shown one with: a file (the open one first, then the others the browser lists) and a record
// number from 1 to 50, checked as the go-to box checks it: text that is no whole number shows the
// integer prompt, a number outside 1 to 50 the range prompt, and the dialog stays open. Made by
// the browser on the UI thread for one question.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace xdsl {

class CCompareRecordDlg : public QDialog {
    Q_OBJECT
  public:
    // One file the dialog offers: as the list shows it, and its path.
    struct File {
        QString shown;
        std::string path;
    };
    // `files` in the order offered, the first chosen unless `chosen` names another; `record` the
    // number first proposed.
    CCompareRecordDlg(QWidget* parent, std::vector<File> files, int chosen, int record);

    // After OK: the file and the record chosen.
    const std::string& ChosenFile() const { return m_chosenFile; }
    int ChosenRecord() const { return m_chosenRecord; }

    QComboBox* FileBox() const { return m_fileBox; }
    QLineEdit* NumberBox() const { return m_numberBox; }
    QPushButton* OkButton() const { return m_ok; }

    void accept() override;

  private:
    std::vector<File> m_files;
    QComboBox* m_fileBox = nullptr;
    QLineEdit* m_numberBox = nullptr;
    QPushButton* m_ok = nullptr;
    std::string m_chosenFile;
    int m_chosenRecord = 0;
};

}  // namespace xdsl
