// Gives a widget test run user folders of its own: the line history (XDG_DATA_HOME) and the saved
// settings, among them the file dialogs' remembered folders (XDG_CONFIG_HOME), go to a temporary
// folder, so no run reads what an earlier run or the user left there. Create it first in main.
#pragma once

#include <QByteArray>
#include <QTemporaryDir>

namespace xdsl::test {

class CPrivateUserFolders {
  public:
    CPrivateUserFolders() {
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
    }

  private:
    QTemporaryDir m_home;
};

}  // namespace xdsl::test
