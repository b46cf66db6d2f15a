/*
 * Edits the profile files of one folder, one at a time, through a form and a table with one row
 * per check. Open() reads a file into the widgets, which then hold the only copy of the edits
 * until Save() turns them into JSON, has the profile parser judge that text and writes the file.
 * m_open ties the steps together: it is the file name the form stands for, empty for a new
 * profile, and both saving and deleting rely on it. When the file touched is also the program's
 * active profile, that one is reloaded or cleared to match.
 */
#include "app/profile_editor_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "fileio/atomic_file.h"
#include "link/stats_keys.h"
#include "qualify/profile_lookup.h"
#include "ui/active_profile.h"

namespace xdsl {
namespace {

constexpr int kFieldColumns = 6;  // equals, one_of and the four bounds

// The keys offered for a check: the link statistics, then the two rates. Each length is passed
// along because a string_view need not end in a null character.
QStringList CheckKeys() {
    QStringList keys;
    for (std::string_view key : kStatsKeys) {
        keys.append(QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())));
    }
    keys.append(QString::fromLatin1(kRateDnKey.data(), static_cast<qsizetype>(kRateDnKey.size())));
    keys.append(QString::fromLatin1(kRateUpKey.data(), static_cast<qsizetype>(kRateUpKey.size())));
    return keys;
}

}  // namespace

CProfileEditorDlg::CProfileEditorDlg(const QString& folder, QWidget* parent) : QDialog(parent), m_folder(folder) {
    setWindowTitle(QStringLiteral("Qualification profiles"));
    auto* layout = new QVBoxLayout(this);

    auto* pick = new QHBoxLayout;
    m_profiles = new QComboBox(this);
    m_profiles->setObjectName(QStringLiteral("profiles"));
    auto* newButton = new QPushButton(QStringLiteral("New"), this);
    auto* deleteButton = new QPushButton(QStringLiteral("Delete..."), this);
    pick->addWidget(new QLabel(QStringLiteral("Profile:"), this));
    pick->addWidget(m_profiles, 1);
    pick->addWidget(newButton);
    pick->addWidget(deleteButton);
    layout->addLayout(pick);

    auto* form = new QFormLayout;
    m_fileName = new QLineEdit(this);
    m_name = new QLineEdit(this);
    m_description = new QLineEdit(this);
    form->addRow(QStringLiteral("File name:"), m_fileName);
    form->addRow(QStringLiteral("Name:"), m_name);
    form->addRow(QStringLiteral("Description:"), m_description);
    layout->addLayout(form);

    // Column 0 holds the key's drop-down box and columns 1 to 6 the text fields, hence one column
    // more than there are fields.
    m_table = new QTableWidget(0, kFieldColumns + 1, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("equals"), QStringLiteral("one_of"),
                                        QStringLiteral("min"), QStringLiteral("max"), QStringLiteral("warn_below"),
                                        QStringLiteral("warn_above")});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->setMinimumSize(720, 240);
    layout->addWidget(m_table, 1);

    auto* rows = new QHBoxLayout;
    auto* addButton = new QPushButton(QStringLiteral("Add check"), this);
    auto* removeButton = new QPushButton(QStringLiteral("Remove check"), this);
    rows->addWidget(addButton);
    rows->addWidget(removeButton);
    rows->addStretch(1);
    layout->addLayout(rows);

    m_refusal = new QLabel(this);
    m_refusal->setObjectName(QStringLiteral("refusal"));
    m_refusal->setWordWrap(true);
    m_refusal->setTextFormat(Qt::PlainText);
    m_refusal->setStyleSheet(QStringLiteral("QLabel { color: #b03000; }"));
    m_refusal->hide();
    layout->addWidget(m_refusal);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close, this);
    layout->addWidget(buttons);

    // Save is wired to the button's click and not to the box's accepted signal, so the dialog
    // stays open after saving, whether that worked or was refused.
    connect(buttons->button(QDialogButtonBox::Save), &QPushButton::clicked, this, [this] { Save(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(newButton, &QPushButton::clicked, this, [this] { Open(QString()); });
    // The question is asked here because DeleteProfile() itself asks nothing. With a new, unsaved
    // profile in the form m_open is empty and the button does nothing.
    connect(deleteButton, &QPushButton::clicked, this, [this] {
        if (!m_open.isEmpty() &&
            QMessageBox::question(this, windowTitle(), QStringLiteral("Delete the profile %1?").arg(m_open)) ==
                QMessageBox::Yes) {
            DeleteProfile();
        }
    });
    connect(addButton, &QPushButton::clicked, this, [this] { AddCheck(QStringLiteral("status")); });
    connect(removeButton, &QPushButton::clicked, this, [this] {
        if (m_table->currentRow() >= 0) {
            m_table->removeRow(m_table->currentRow());
        }
    });
    // activated fires only when the user picks an entry, so the setCurrentIndex calls in Open()
    // and FillProfileList() do not lead back into Open().
    connect(m_profiles, &QComboBox::activated, this, [this](int index) { Open(m_profiles->itemText(index)); });

    FillProfileList(QString());
    Open(m_profiles->count() > 0 ? m_profiles->itemText(0) : QString());
}

QString CProfileEditorDlg::PathOf(const QString& fileName) const {
    return m_folder + QLatin1Char('/') + fileName + QStringLiteral(".json");
}

// Rereads the folder and selects `current`; a name not in the list gives index -1, which leaves
// nothing selected.
void CProfileEditorDlg::FillProfileList(const QString& current) {
    m_profiles->clear();
    for (const FoundProfile& found : ListProfiles({m_folder.toStdString()})) {
        m_profiles->addItem(QString::fromStdString(found.name));
    }
    m_profiles->setCurrentIndex(m_profiles->findText(current));
}

// Everything left from the previous profile is cleared first, so the early returns below leave an
// empty form. Edits not yet saved are dropped without a question.
void CProfileEditorDlg::Open(const QString& fileName) {
    m_open = fileName;
    m_table->setRowCount(0);
    m_refusal->hide();
    m_fileName->setText(fileName);
    // An existing profile keeps its file name; only a new one can be given a name here.
    m_fileName->setReadOnly(!fileName.isEmpty());
    m_name->clear();
    m_description->clear();
    m_profiles->setCurrentIndex(m_profiles->findText(fileName));
    if (fileName.isEmpty()) {
        return;
    }
    // A file the loader refuses opens empty, with the refusal shown, so that it can be written anew.
    const QualifyProfileLoad load = LoadQualifyProfile(PathOf(fileName).toStdString());
    if (!load.profile) {
        ShowRefusal(QString::fromStdString(load.error));
        return;
    }
    m_name->setText(QString::fromStdString(load.profile->name));
    m_description->setText(QString::fromStdString(load.profile->description));
    // The texts are put in the table's column order: equals, one_of, then the bounds, so that the
    // first bound lands under "min".
    for (const QualifyCheckFields& fields : QualifyFieldsOf(*load.profile)) {
        QStringList texts{QString::fromStdString(fields.equals), QString::fromStdString(fields.oneOf)};
        for (const std::string& bound : fields.bounds) {
            texts.append(QString::fromStdString(bound));
        }
        AddCheck(QString::fromStdString(fields.key), texts);
    }
}

// Appends a row. Fields missing from `fields` become empty cells: "Add check" passes none and gets
// six blanks.
void CProfileEditorDlg::AddCheck(const QString& key, const QStringList& fields) {
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    auto* keys = new QComboBox(m_table);
    keys->addItems(CheckKeys());
    // findText gives -1 for a key that is not offered; the row then starts at the first key.
    keys->setCurrentIndex(std::max(0, static_cast<int>(keys->findText(key))));
    m_table->setCellWidget(row, kKeyColumn, keys);
    for (int column = 0; column < kFieldColumns; ++column) {
        m_table->setItem(row, column + 1, new QTableWidgetItem(column < fields.size() ? fields[column] : QString()));
    }
}

// Reads the table back, the reverse of what Open() does through AddCheck(). The cast relies on
// AddCheck() being the one place that inserts rows, since it gives each of them a drop-down box in
// the key column.
std::vector<QualifyCheckFields> CProfileEditorDlg::Fields() const {
    std::vector<QualifyCheckFields> rows;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QualifyCheckFields fields;
        fields.key = static_cast<QComboBox*>(m_table->cellWidget(row, kKeyColumn))->currentText().toStdString();
        auto text = [&](int column) {
            const QTableWidgetItem* item = m_table->item(row, column);
            return item == nullptr ? std::string() : item->text().trimmed().toStdString();
        };
        fields.equals = text(kEqualsColumn);
        fields.oneOf = text(kOneOfColumn);
        for (int i = 0; i < 4; ++i) {
            fields.bounds[static_cast<size_t>(i)] = text(kMinColumn + i);
        }
        rows.push_back(std::move(fields));
    }
    return rows;
}

void CProfileEditorDlg::ShowRefusal(const QString& text) {
    m_refusal->setText(text);
    m_refusal->setVisible(!text.isEmpty());
}

// Returns true only once the file is written; each refusal before that is shown in the dialog and
// leaves the form as the user filled it.
bool CProfileEditorDlg::Save() {
    const QString fileName = m_fileName->text().trimmed();
    // The name becomes part of a path in PathOf(), so "../x" would land outside the folder and an
    // empty name would give just ".json".
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.startsWith(QLatin1Char('.'))) {
        ShowRefusal(QStringLiteral("Give the profile a file name without \"/\" that does not start with \".\"."));
        return false;
    }
    const QString path = PathOf(fileName);
    // Saving the open profile over itself is allowed. A new one has an empty m_open, so typing the
    // name of an existing file is refused instead of replacing it.
    if (fileName != m_open && QFile::exists(path)) {
        ShowRefusal(QStringLiteral("%1 exists already: open it to change it.").arg(path));
        return false;
    }
    const std::string text =
        QualifyFieldsJson(m_name->text().toStdString(), m_description->text().toStdString(), Fields());
    // The text goes through the parser before the disk is touched, and what gets written below is
    // the parsed profile, not this text.
    const QualifyProfileLoad load = ParseQualifyProfile(text, path.toStdString());
    if (!load.profile) {
        ShowRefusal(QString::fromStdString(load.error));
        return false;
    }
    QDir().mkpath(m_folder);
    CAtomicFileWriter out;
    FileResult result = out.Open(path.toStdString());
    if (result.Ok()) {
        out.Write(QualifyProfileJson(*load.profile));
        result = out.Commit();
    }
    if (!result.Ok()) {
        ShowRefusal(QStringLiteral("Cannot write the profile %1").arg(QString::fromStdString(result.Describe())));
        return false;
    }
    ShowRefusal(QString());
    FillProfileList(fileName);
    // From here on the form stands for an existing file, so the next Save overwrites it instead of
    // being refused as a duplicate.
    m_open = fileName;
    m_fileName->setReadOnly(true);
    if (CActiveProfile::Instance().Path() == path) {
        CActiveProfile::Instance().Reload();
    }
    return true;
}

bool CProfileEditorDlg::DeleteProfile() {
    const QString path = PathOf(m_open);
    // The test for an empty name comes first, so that no file is removed when no profile is open.
    // On failure the list and the form stay as they are.
    if (m_open.isEmpty() || !QFile::remove(path)) {
        ShowRefusal(QStringLiteral("Cannot delete %1").arg(path));
        return false;
    }
    // The program must not go on using a profile whose file is gone, so the choice is cleared.
    if (CActiveProfile::Instance().Path() == path) {
        CActiveProfile::Instance().Choose(QString());
    }
    FillProfileList(QString());
    // Moves on to the first remaining profile, or to a blank new one when the folder has none
    // left.
    Open(m_profiles->count() > 0 ? m_profiles->itemText(0) : QString());
    return true;
}

}  // namespace xdsl
