#include "ui/program_message.h"

#include <QMessageBox>

namespace xdsl {

void ShowProgramMessage(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kProgramCaption), text, QMessageBox::Ok, owner);
    box.exec();
}

}  // namespace xdsl
