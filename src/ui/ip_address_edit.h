// An IP address control of our own: four parts of 0 to 255 in one edit-like frame, with dots
// between them. Typing a part's third digit or "." moves on to the next part; Backspace at the
// start of a part, the arrow keys at a part's edge and Tab move between parts; a part refuses a
// digit that would take it above 255. Pasting a whole dotted address fills all four parts. A part left
// empty counts as 0. Owned by its parent; UI thread only.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

class QLabel;
class QLineEdit;

namespace xdsl {

class CIpAddressEdit : public QWidget {
    Q_OBJECT
  public:
    using Address = std::array<uint8_t, 4>;  // most significant part first

    explicit CIpAddressEdit(QWidget* parent = nullptr);

    // Shows all four parts, "0" included.
    void SetAddress(const Address& address);
    // The address shown; empty parts count as 0, so a blank control gives 0.0.0.0.
    Address GetAddress() const;
    // Empties all four parts.
    void Clear();
    bool IsBlank() const;

    QLineEdit* Part(int index) const { return m_parts[static_cast<size_t>(index)]; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QSize sizeHint() const override;

  private:
    // Puts the focus in part `index` with the cursor at `position` (-1: the whole part selected).
    void FocusPart(int index, int position);
    bool OnPartKey(int index, QKeyEvent* event);
    bool PasteAddress();

    std::array<QLineEdit*, 4> m_parts{};
    std::array<QLabel*, 3> m_dots{};
};

}  // namespace xdsl
