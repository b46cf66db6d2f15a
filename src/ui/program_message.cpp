/*
 * Both functions build a QMessageBox on the stack and run it with exec, which blocks the caller
 * but keeps events, timers included, running until the box closes.
 */
#include "ui/program_message.h"

#include <QMessageBox>

#include "link/settings_record.h"

namespace xdsl {

void ShowProgramMessage(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kProgramCaption), text, QMessageBox::Ok, owner);
    box.exec();
}

void ShowIntegerPrompt(QWidget* owner, std::string_view field) {
    const std::string text = field.empty() ? std::string(kIntegerPrompt) : IntegerPromptFor(field);
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kAppName), QString::fromStdString(text), QMessageBox::Ok,
                    owner);
    box.exec();
}

}  // namespace xdsl
