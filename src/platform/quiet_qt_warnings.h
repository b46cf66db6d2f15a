// For the programs that make a Qt application object (the desktop program, the command-line
// tool's pictures and reports): Qt warns on standard error when XDG_RUNTIME_DIR is not set,
// although nothing here needs Qt's runtime folder (the instance lock finds its own place). That
// warning is kept off standard error; every other message goes on as before. Header-only, so the
// platform library itself stays free of Qt.
#pragma once

#include <QString>
#include <QtGlobal>

namespace xdsl {

inline QtMessageHandler g_previousQtHandler = nullptr;

inline void QuietQtRuntimeFolderWarning() {
    g_previousQtHandler =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
                return;
            }
            if (g_previousQtHandler != nullptr) {
                g_previousQtHandler(type, context, text);
            }
        });
}

}  // namespace xdsl
