// CPrintRangeDlg: the "Print" dialog that the record browser's print command shows first. It asks
// which records to print (the current one, all, or a range from..to) and prints nothing itself.
// Both ends must be whole numbers from 1 to 50 whatever the choice, and a range must not be
// reversed; a refused OK shows why and keeps the dialog open. Made on the stack by the print
// command and shown modally; UI thread only.
#pragma once

#include <QDialog>

#include "print/test_report.h"

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace xdsl {

class CUpDown;

class CPrintRangeDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CPrintRangeDlg(QWidget* parent = nullptr);

    // Valid after the dialog closed with OK: PrintCurrentRecord, PrintAllRecords or PrintRecordRange,
    // and the range's ends.
    int Choice() const { return m_choice; }
    int From() const { return m_from; }
    int To() const { return m_to; }

    QRadioButton* ChoiceButton(int choice) const;
    QLineEdit* FromBox() const { return m_fromBox; }
    QLineEdit* ToBox() const { return m_toBox; }
    CUpDown* FromSpin() const { return m_fromSpin; }
    CUpDown* ToSpin() const { return m_toSpin; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

  private:
    void OnOk();
    // Controls to value: `box` as a number from 1 to 50 into `value`; false after showing the
    // prompt and selecting the box's text.
    bool ReadBox(QLineEdit* box, int& value);

    QButtonGroup* m_choices = nullptr;
    QLineEdit* m_fromBox = nullptr;
    QLineEdit* m_toBox = nullptr;
    CUpDown* m_fromSpin = nullptr;
    CUpDown* m_toSpin = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    int m_choice = PrintCurrentRecord;
    int m_from = 1;
    int m_to = 1;
};

}  // namespace xdsl
