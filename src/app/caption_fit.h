// Widens every message box of the program so that a window manager has room for its whole
// caption: the title bar is as wide as the box, and a box sized to a short text cut the program's
// name in the middle. Owned by the application object, which installs it on the QApplication for
// the life of the program; UI thread only.
#pragma once

#include <QObject>

class QFont;
class QMessageBox;

namespace xdsl {

class CCaptionFit : public QObject {
  public:
    using QObject::QObject;

    // The width of a title bar that shows `caption` whole in a window manager's usual title font
    // (the bold form of `font`, often drawn a little larger) beside its icon and buttons.
    static int CaptionWidth(const QString& caption, const QFont& font);
    // Makes `box` at least CaptionWidth wide for its caption; the box keeps its own sizing above.
    static void Fit(QMessageBox* box);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace xdsl
