/*
 * Keeps path and profile in step and emits Changed on each choice, refused and empty ones
 * included, so listeners must read the profile again.
 */
#include "ui/active_profile.h"

namespace xdsl {

CActiveProfile& CActiveProfile::Instance() {
    static CActiveProfile instance;
    return instance;
}

QString CActiveProfile::Choose(const QString& path) {
    QString refusal;
    std::optional<QualifyProfile> profile;
    if (!path.isEmpty()) {
        QualifyProfileLoad load = LoadQualifyProfile(path.toStdString());
        profile = std::move(load.profile);
        refusal = QString::fromStdString(load.error);
    }
    // A refused file clears the path too, so a later Reload does nothing.
    m_path = profile ? path : QString();
    m_profile = std::move(profile);
    emit Changed();
    return refusal;
}

void CActiveProfile::Reload() {
    if (!m_path.isEmpty()) {
        Choose(m_path);
    }
}

}  // namespace xdsl
