// A child window of the main frame, hosting the one view it creates. Owned by the main frame's
// MDI area; there is at most one at a time. It has no system menu and no buttons, stays
// maximised, and is closed only by the program (when another window replaces it).
#pragma once

#include <QMdiSubWindow>

#include "ui/frame_services.h"

namespace xdsl {

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
  public:
    // Creates the view for the link manager's view type (GetViewType), captioned by its title;
    // any other view type gives the template's blank form with an empty caption. The view is
    // created with `context`.
    explicit CChildFrame(const ViewContext& context, QWidget* parent = nullptr);

    int ViewType() const { return m_viewType; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    int m_viewType;
};

}  // namespace xdsl
