/*
 * Builds the modal print dialog at fixed template coordinates and turns its controls into a choice
 * and two record numbers. The constructor places the controls, ties each spin control to its edit
 * box and shows the starting values. From then on a click on a radio button changes the choice at
 * once, while the two boxes are read only when OK is pressed. OnOk takes each box through ReadBox,
 * then tests the two ends together, and closes the dialog only when neither step refuses.
 */
#include "printer/print_range_dlg.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include "link/settings_record.h"
#include "platform/program_title.h"
#include "records/record_format.h"
#include "ui/form_builder.h"
#include "ui/up_down.h"

namespace xdsl {
namespace {

// The dialog's template, in dialog units.
constexpr int kWidth = 248;
constexpr int kHeight = 153;

struct ChoiceControl {
    int choice;
    const char* label;
    int x, y, width, height;
};
constexpr ChoiceControl kChoiceControls[] = {
    {PrintCurrentRecord, "Print Current Record", 21, 13, 198, 10},
    {PrintAllRecords, "Print All Record", 21, 42, 195, 10},
    // Wider than the template's 64 units, up to the from box, so that the label is not cut.
    {PrintRecordRange, "Print Record Range", 21, 68, 79, 10},
};

void ShowBox(QWidget* owner, QMessageBox::Icon icon, const char* text) {
    QMessageBox box(icon, QString::fromLatin1(kAppName), QString::fromLatin1(text), QMessageBox::Ok, owner);
    box.exec();
}

}  // namespace

CPrintRangeDlg::CPrintRangeDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Print"));
    setModal(true);
    CFormBuilder form(this);
    setFixedSize(form.Units().Size(kWidth, kHeight));

    m_choices = new QButtonGroup(this);
    for (const ChoiceControl& control : kChoiceControls) {
        auto* radio = form.Place(new QRadioButton(QString::fromLatin1(control.label)), control.x, control.y,
                                 control.width, control.height);
        m_choices->addButton(radio, control.choice);
    }
    // idClicked reports clicks by the user, not setChecked, so the starting choice further down
    // has to be put into both m_choice and the button.
    connect(m_choices, &QButtonGroup::idClicked, this, [this](int choice) { m_choice = choice; });

    m_fromBox = form.Edit(102, 69, 40, 14);
    m_fromSpin = form.Place(new CUpDown, 144, 68, 11, 14);
    form.Label(163, 71, 8, 8, QStringLiteral("-"));
    m_toBox = form.Edit(179, 68, 40, 14);
    m_toSpin = form.Place(new CUpDown, 223, 69, 10, 14);
    for (auto [spin, box] : {std::pair{m_fromSpin, m_fromBox}, std::pair{m_toSpin, m_toBox}}) {
        spin->SetBuddy(box);
        spin->SetRange(1, kRecordCount);
    }

    m_ok = form.Button(60, 109, 50, 14, QStringLiteral("ok"), true);
    m_cancel = form.Button(142, 107, 50, 14, QStringLiteral("cancel"));
    connect(m_ok, &QPushButton::clicked, this, &CPrintRangeDlg::OnOk);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Values to controls: the current record, from 1 to 1.
    m_choice = PrintCurrentRecord;
    m_choices->button(m_choice)->setChecked(true);
    m_fromSpin->SetPosition(m_from);
    m_toSpin->SetPosition(m_to);
}

QRadioButton* CPrintRangeDlg::ChoiceButton(int choice) const {
    return qobject_cast<QRadioButton*>(m_choices->button(choice));
}

bool CPrintRangeDlg::ReadBox(QLineEdit* box, int& value) {
    const std::optional<int32_t> number = ParseSettingsInteger(box->text().toStdString());
    // The number is passed as both ends, so it cannot be refused as a reversed range and the
    // answer concerns the number alone: 51 is refused, 50 is not.
    if (!number || PrintRangeRefusal(PrintCurrentRecord, *number, *number) != nullptr) {
        ShowBox(this, QMessageBox::Warning, kRecordNumberPrompt);
        box->setFocus();
        box->selectAll();
        return false;
    }
    value = *number;
    return true;
}

void CPrintRangeDlg::OnOk() {
    // The from box is read first, and a refusal there skips the to box, so one OK shows at most
    // one prompt. If only the to box is refused, m_from already holds its new number while m_to
    // keeps the old one.
    if (!ReadBox(m_fromBox, m_from) || !ReadBox(m_toBox, m_to)) {
        return;
    }
    // Both ends are record numbers by now: what is left to refuse is a reversed range.
    if (const char* refusal = PrintRangeRefusal(m_choice, m_from, m_to)) {
        ShowBox(this, QMessageBox::NoIcon, refusal);
        return;
    }
    accept();
}

}  // namespace xdsl
