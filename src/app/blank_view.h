// The document template's view: the blank form (492 by 262 dialog units) of the child window
// that opens at start-up. It shows nothing and takes no input.
#pragma once

#include <QWidget>

namespace xdsl {

class CKM518B20100127View : public QWidget {
    Q_OBJECT
  public:
    explicit CKM518B20100127View(QWidget* parent = nullptr);

    QSize sizeHint() const override;
};

}  // namespace xdsl
