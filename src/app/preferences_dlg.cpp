/*
 * Builds a modal form around one number, the days of line history to keep, and stores nothing
 * itself: the caller reads KeepDays() once the box has been accepted. The size line is computed a
 * single time, while the members are initialised, so it does not follow a database that grows
 * while the box is open.
 */
#include "app/preferences_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QSpinBox>
#include <QVBoxLayout>
#include <sys/stat.h>

namespace xdsl {

CPreferencesDlg::CPreferencesDlg(int keepDays, const std::string& databasePath, QWidget* parent)
    : QDialog(parent), m_keepDays(new QSpinBox(this)), m_size(new QLabel(DatabaseSizeText(databasePath), this)) {
    setWindowTitle(QStringLiteral("Preferences"));
    setModal(true);
    m_keepDays->setRange(0, kMostDays);
    m_keepDays->setSuffix(QStringLiteral(" days"));
    // 0 shows what it means instead of "0 days".
    m_keepDays->setSpecialValueText(QStringLiteral("all (never remove)"));
    // The range has to be set before the value: a new spin box ends at 99, so a saved 365 would be
    // cut to 99.
    m_keepDays->setValue(keepDays);
    m_size->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_size->setWordWrap(true);

    auto* form = new QFormLayout;
    auto* keepLabel = new QLabel(QStringLiteral("&Keep line history for"), this);
    keepLabel->setBuddy(m_keepDays);
    form->addRow(keepLabel, m_keepDays);
    form->addRow(new QLabel(QStringLiteral("Database:"), this), m_size);
    auto* note = new QLabel(
        QStringLiteral("Older samples are removed at start and once a day while the program records."), this);
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
}

int CPreferencesDlg::KeepDays() const {
    return m_keepDays->value();
}

QString CPreferencesDlg::DatabaseSizeText(const std::string& databasePath) {
    const QString path = QString::fromLocal8Bit(databasePath);
    qint64 bytes = 0;
    bool found = false;
    // The log beside the file holds what is not yet checkpointed into it.
    for (const char* suffix : {"", "-wal"}) {
        struct stat info {};
        if (::stat((databasePath + suffix).c_str(), &info) == 0) {
            bytes += info.st_size;
            // Only the file itself, the empty suffix, counts as a recording; a log found alone
            // still gives "nothing recorded yet".
            found = found || *suffix == '\0';
        }
    }
    if (!found) {
        return QStringLiteral("nothing recorded yet (%1)").arg(path);
    }
    // SI units count in thousands: a file of 1,100,000 bytes with a log of 100,000 reads "1.2 MB".
    // The C locale keeps the decimal point whatever the user's language.
    return QStringLiteral("%1 in %2").arg(QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat), path);
}

}  // namespace xdsl
