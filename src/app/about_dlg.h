// The About box: the maker's contact rows and the program's version. Modal, shown by the About
// command of the main frame.
#pragma once

#include <QDialog>

namespace xdsl {

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace xdsl
