// CProfileEditorDlg: creates, changes and deletes the user's qualification profiles (the JSON
// files of their profile folder). A profile's name and description above a table of checks, one
// row per check: the key from a list, then equals, one_of (texts separated by commas) and the four
// bounds, each empty when not given. Save writes the file only when the loader accepts it, else
// shows the loader's own refusal under the table. Modal, on the UI thread.
#pragma once

#include <QDialog>
#include <QString>

#include "qualify/qualify_profile.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace xdsl {

class CProfileEditorDlg : public QDialog {
    Q_OBJECT
  public:
    // Columns of the table after the key.
    enum Column { kKeyColumn, kEqualsColumn, kOneOfColumn, kMinColumn, kMaxColumn, kWarnBelowColumn, kWarnAboveColumn };

    // Edits the profiles in `folder` (made when the first one is saved).
    explicit CProfileEditorDlg(const QString& folder, QWidget* parent = nullptr);

    QComboBox* Profiles() const { return m_profiles; }
    QLineEdit* FileName() const { return m_fileName; }
    QLineEdit* ProfileName() const { return m_name; }
    QLineEdit* Description() const { return m_description; }
    QTableWidget* Checks() const { return m_table; }
    QLabel* Refusal() const { return m_refusal; }

    // Opens the profile of that file name (without ".json"), or a new, empty one for "".
    void Open(const QString& fileName);
    // Adds a row for `key` with the texts given, in the order of the columns after the key.
    void AddCheck(const QString& key, const QStringList& fields = {});
    // Writes the profile, or shows why not; true when written.
    bool Save();
    // Removes the open profile's file (after the user agreed); true when it is gone.
    bool DeleteProfile();

  private:
    QString PathOf(const QString& fileName) const;
    void FillProfileList(const QString& current);
    std::vector<QualifyCheckFields> Fields() const;
    void ShowRefusal(const QString& text);

    QString m_folder;
    QString m_open;  // the file name of the profile open, "" for a new one
    QComboBox* m_profiles = nullptr;
    QLineEdit* m_fileName = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_refusal = nullptr;
};

}  // namespace xdsl
