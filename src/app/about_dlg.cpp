/*
 * Builds the About box once, in its constructor, by walking a constant table of label and value
 * rows and placing each at fixed dialog-unit positions above an OK button that accepts the dialog.
 */
#include "app/about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "app/test_manager_app.h"
#include "ui/dialog_units.h"

namespace xdsl {
namespace {

struct AboutRow {
    const char* label;
    const char* value;
};

constexpr AboutRow kRows[] = {
    {"Tel:", "+1 555 0100"},
    {"Email:", "support@example.com"},
    {"URL:", "http://www.example.com"},
    {"Version:", "100127"},
    {"Copyright:", "Example Test Equipment Company"},
};
// The tester software's release stays; the program's own version follows it.
constexpr size_t kVersionRow = 3;

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About..."));
    setModal(true);
    CDialogUnits du(font());
    setFixedSize(du.Size(301, 127));
    int y = 7;
    for (const AboutRow& row : kRows) {
        auto* label = new QLabel(QString::fromUtf8(row.label), this);
        label->setGeometry(du.Rect(7, y, 50, 8));
        QString text = QString::fromUtf8(row.value);
        // Compares addresses, so the loop must bind each row by reference; a copy would never
        // match and the program's version would be left out.
        if (&row == &kRows[kVersionRow]) {
            text += QStringLiteral(", ") + QString::fromStdString(CTestManagerApp::VersionLine());
        }
        auto* value = new QLabel(text, this);
        value->setGeometry(du.Rect(68, y, 214, 8));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Five rows start at 7, 25, 43, 61 and 79, the last ending at 87; a sixth at 97 would run
        // into the button at 99.
        y += 18;
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(du.Rect(127, 99, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace xdsl
