#include "app/app_icons.h"

#include <QDir>
#include <QFileInfo>

// The pictures live in a static library, whose resources must be registered by hand.
static void InitIconResources() {
    Q_INIT_RESOURCE(xdsltm);
}

namespace xdsl {
namespace {

// Adds every size folder's `file` under the resource folder `root` to one icon.
QIcon IconFromSizeFolders(const QString& root, const QString& file) {
    [[maybe_unused]] static const bool registered = [] {
        InitIconResources();
        return true;
    }();
    QIcon icon;
    const QDir folder(root);
    for (const QString& size : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QString path = folder.filePath(size + '/' + file);
        if (QFileInfo::exists(path)) {
            icon.addFile(path);
        }
    }
    return icon;
}

}  // namespace

QIcon ToolbarIcon(const QString& name) {
    return IconFromSizeFolders(QStringLiteral(":/toolbar"), name + QStringLiteral(".png"));
}

QIcon ProgramIcon() {
    return IconFromSizeFolders(QStringLiteral(":/hicolor"), QStringLiteral("apps/com.example.xdsltm.png"));
}

}  // namespace xdsl
