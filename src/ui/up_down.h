// CUpDown: the up-down arrows beside an edit box (its buddy). An arrow click, or the Up and Down
// keys in the buddy, reads the buddy's number, steps it by one within the range and writes it back
// as decimal text. The buddy takes any typing: checking what was typed is the form's job, so that
// a value outside the range reaches the form's own check instead of being clamped out of sight.
// Owned by its parent widget; UI thread only.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace xdsl {

class CUpDown : public QWidget {
    Q_OBJECT
  public:
    explicit CUpDown(QWidget* parent = nullptr);

    // The edit box the arrows write into; its Up and Down keys step too.
    void SetBuddy(QLineEdit* buddy);
    void SetRange(int low, int high);
    // Sets the position and writes it into the buddy.
    void SetPosition(int position);
    // The buddy's number when it holds one (in the range or not), else the last position written.
    int Position() const;

    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Step(int delta);

    QLineEdit* m_buddy = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    int m_low = 0;
    int m_high = 100;
    int m_position = 0;
};

}  // namespace xdsl
