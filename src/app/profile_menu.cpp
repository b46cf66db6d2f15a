/*
 * Builds a menu of mutually exclusive entries from the profiles found and passes the user's pick
 * to the shared CActiveProfile. The state lies outside the menu: the active path in
 * CActiveProfile, the remembered one in QSettings. Fill rebuilds the entries at each opening, and
 * a triggered entry hands its path to Choose.
 */
#include "app/profile_menu.h"

#include <QActionGroup>
#include <QSettings>

#include "app/profile_editor_dlg.h"
#include "qualify/profile_lookup.h"
#include "ui/active_profile.h"
#include "ui/program_message.h"

namespace xdsl {

CProfileMenu::CProfileMenu(QWidget* parent) : QMenu(QStringLiteral("Qualification profile(&Q)"), parent) {
    setObjectName(QStringLiteral("qualificationProfile"));
    connect(this, &QMenu::aboutToShow, this, &CProfileMenu::Fill);
    Fill();
}

void CProfileMenu::RestoreChoice() {
    // QSettings() finds its file by the organisation and application names, so these must be set
    // before this runs. A refusal here leaves the stored path untouched.
    const QString path = QSettings().value(QString::fromLatin1(kProfileSetting)).toString();
    if (!path.isEmpty()) {
        CActiveProfile::Instance().Choose(path);
    }
}

void CProfileMenu::Choose(const QString& path) {
    const QString refusal = CActiveProfile::Instance().Choose(path);
    // Stores the path active after the call, not the argument, so the setting follows what
    // CActiveProfile holds.
    QSettings().setValue(QString::fromLatin1(kProfileSetting), CActiveProfile::Instance().Path());
    if (!refusal.isEmpty()) {
        ShowProgramMessage(parentWidget(), QStringLiteral("The qualification profile is refused:\n%1").arg(refusal));
    }
}

void CProfileMenu::Fill() {
    clear();
    auto* group = new QActionGroup(this);
    const QString active = CActiveProfile::Instance().Path();
    auto add = [&](const QString& text, const QString& path) {
        QAction* action = addAction(text);
        action->setCheckable(true);
        // An empty active path checks "None". setChecked emits toggled but not triggered, so
        // filling the menu does not call Choose.
        action->setChecked(path == active);
        action->setData(path);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, path] { Choose(path); });
    };
    add(QStringLiteral("None"), QString());
    for (const FoundProfile& found : ListProfiles()) {
        // The profile's own name where it loads, so that the menu reads as the pane does.
        const QualifyProfileLoad load = LoadQualifyProfile(found.path);
        const QString name = QString::fromStdString(found.name);
        // A profile named "Lab line" found as "lab" reads "Lab line (lab)". The two-argument arg()
        // fills both places at once, so a "%2" inside a profile's name stays plain text.
        add(load.profile ? QStringLiteral("%1 (%2)").arg(QString::fromStdString(load.profile->name), name) : name,
            QString::fromStdString(found.path));
    }
    addSeparator();
    QAction* edit = addAction(QStringLiteral("Edit profiles..."));
    connect(edit, &QAction::triggered, this, [this] {
        CProfileEditorDlg editor(QString::fromStdString(UserProfileFolder()), parentWidget());
        editor.exec();
    });
}

}  // namespace xdsl
