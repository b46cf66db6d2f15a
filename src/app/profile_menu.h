// CProfileMenu: View > Qualification profile. Lists "None" and every profile found by name (the
// user's, then the installed examples), checks the active one, and opens the profile editor.
// The choice is remembered (QSettings) and taken again at the next start; a profile the loader
// refuses is not chosen and its refusal is shown. Owned by the main frame; UI thread only.
#pragma once

#include <QMenu>

namespace xdsl {

class CProfileMenu : public QMenu {
    Q_OBJECT
  public:
    static constexpr const char* kProfileSetting = "Qualify/Profile";

    explicit CProfileMenu(QWidget* parent = nullptr);

    // Chooses the remembered profile, silently none when it is gone or refused.
    static void RestoreChoice();
    // Chooses the profile at `path` ("" for none) and remembers it; shows a refusal.
    void Choose(const QString& path);

  private:
    void Fill();
};

}  // namespace xdsl
