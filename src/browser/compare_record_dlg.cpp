/*
 * Asks for one file and one record number, and keeps the answer for the caller to read after the
 * dialog closes. The constructor fills the fields with the proposal; accept checks them and stores
 * the result before it closes the dialog.
 */
#include "browser/compare_record_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "link/settings_record.h"
#include "platform/program_title.h"
#include "records/record_format.h"
#include "ui/program_message.h"

namespace xdsl {

CCompareRecordDlg::CCompareRecordDlg(QWidget* parent, std::vector<File> files, int chosen, int record)
    : QDialog(parent), m_files(std::move(files)) {
    setWindowTitle(QStringLiteral("Compare with"));
    // Created without a parent; the dialog takes ownership once the layouts are installed below.
    m_fileBox = new QComboBox;
    for (const File& file : m_files) {
        m_fileBox->addItem(file.shown);
    }
    // Items were added in the order of m_files, so a combo index is also an index into it. With
    // three files, a chosen of 3 or -1 falls back to 0.
    m_fileBox->setCurrentIndex(chosen >= 0 && chosen < m_fileBox->count() ? chosen : 0);
    m_numberBox = new QLineEdit(QString::number(record));
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("File:"), m_fileBox);
    fields->addRow(QStringLiteral("Record No.:"), m_numberBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCompareRecordDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCompareRecordDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    m_numberBox->setFocus();
    m_numberBox->selectAll();
}

void CCompareRecordDlg::accept() {
    const std::optional<int32_t> number = ParseSettingsInteger(m_numberBox->text().toStdString());
    // The empty case is tested first because the comparisons dereference the number.
    if (!number || *number < 1 || *number > kRecordCount) {
        if (!number) {
            ShowIntegerPrompt(this);
        } else {
            ShowProgramMessage(this, QStringLiteral("Please enter an integer between 1 and 50."));
        }
        m_numberBox->setFocus();
        m_numberBox->selectAll();
        return;
    }
    const int file = m_fileBox->currentIndex();
    // With no files the combo box's index is -1, and OK then leaves the dialog open.
    if (file < 0 || file >= static_cast<int>(m_files.size())) {
        return;
    }
    m_chosenFile = m_files[static_cast<size_t>(file)].path;
    m_chosenRecord = *number;
    QDialog::accept();
}

}  // namespace xdsl
