// File > Preferences: how many days of line history to keep (0 keeps everything), beside the
// size of the database now. Modal; the main frame stores the choice and hands it to the history.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

class QLabel;
class QSpinBox;

namespace xdsl {

class CPreferencesDlg : public QDialog {
    Q_OBJECT
  public:
    // The setting under the program's profile key: days of line history kept, 0 for all.
    static constexpr const char* kKeepDaysSetting = "History/KeepDays";
    static constexpr int kMostDays = 36500;

    CPreferencesDlg(int keepDays, const std::string& databasePath, QWidget* parent = nullptr);

    int KeepDays() const;
    // "1.2 MB in /home/u/.local/share/xdsltm/history.sqlite", or that nothing is recorded yet.
    static QString DatabaseSizeText(const std::string& databasePath);

  private:
    QSpinBox* m_keepDays;
    QLabel* m_size;
};

}  // namespace xdsl
