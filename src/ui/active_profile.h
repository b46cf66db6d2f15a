// CActiveProfile: the qualification profile the windows judge the line values against, or none.
// One for the program (Instance()); the main frame chooses it (View > Qualification profile) and
// remembers its path, the physical-layer view and the record page follow Changed(). UI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "qualify/qualify_profile.h"

namespace xdsl {

class CActiveProfile : public QObject {
    Q_OBJECT
  public:
    static CActiveProfile& Instance();

    // The profile, or nullptr when none is chosen.
    const QualifyProfile* Profile() const { return m_profile ? &*m_profile : nullptr; }
    // Its file, empty when none is chosen.
    const QString& Path() const { return m_path; }

    // Chooses the profile in the file at `path` (an empty path chooses none). A file the loader
    // refuses leaves none chosen; the refusal is returned ("" on success).
    QString Choose(const QString& path);
    // Takes the profile of `path` again after the editor changed it; no profile when it is gone.
    void Reload();

  signals:
    void Changed();

  private:
    CActiveProfile() = default;

    std::optional<QualifyProfile> m_profile;
    QString m_path;
};

}  // namespace xdsl
