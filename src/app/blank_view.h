// The document template's view: the blank form (492 by 262 dialog units) of the child window
// that opens at start-up. It shows nothing and takes no input.
#pragma once

#include <QWidget>

namespace xdsl {

class CBlankView : public QWidget {
    Q_OBJECT
  public:
    explicit CBlankView(QWidget* parent = nullptr);

    QSize sizeHint() const override;
};

}  // namespace xdsl
