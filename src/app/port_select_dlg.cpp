#include "app/port_select_dlg.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QtWidgets/qdrawutil.h>
#include <vector>

#include "app/main_frame.h"
#include "platform/port_list.h"
#include "ui/dialog_units.h"

namespace xdsl {

CPortSelectDlg::CPortSelectDlg(CMainFrame* mainFrame, const std::string& sysClassTty)
    : QDialog(mainFrame, Qt::Dialog | Qt::FramelessWindowHint) {
    setModal(true);
    CDialogUnits du(font());
    setFixedSize(du.Size(219, 91));

    auto* prompt = new QLabel(QStringLiteral("Are you sure to be in \"Upload\"?"), this);
    prompt->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    prompt->setGeometry(du.Rect(7, 16, 205, 8));
    auto* com = new QLabel(QStringLiteral("COM:"), this);
    com->setGeometry(du.Rect(38, 45, 17, 8));
    // Wider than its 47 units so that a whole Linux device path such as /dev/ttyUSB0 shows.
    m_portField = new QComboBox(this);
    m_portField->setEditable(true);
    m_portField->setInsertPolicy(QComboBox::NoInsert);
    QRect field = du.Rect(74, 42, 68, 12);
    m_portField->setGeometry(field.x(), field.y() - 1, field.width(), m_portField->sizeHint().height());
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(du.Rect(148, 41, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CPortSelectDlg::accept);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setGeometry(du.Rect(149, 63, 50, 14));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    std::vector<std::string> ports;
    if (!ListSerialPorts(ports, sysClassTty)) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("error"), QString::fromUtf8(kListError), QMessageBox::Ok);
        box.exec();
    }
    // The list comes sorted as text (COM10 before COM2); the first entry is preselected.
    for (const std::string& port : ports) {
        m_portField->addItem(QString::fromLocal8Bit(port));
    }
    m_portField->setCurrentIndex(ports.empty() ? -1 : 0);
    m_portField->setFocus();

    if (mainFrame) {
        mainFrame->DestroyActiveChild();
    }
}

void CPortSelectDlg::accept() {
    m_portName = m_portField->currentText().toLocal8Bit().toStdString();
    QDialog::accept();
}

void CPortSelectDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // Without a caption bar the dialog draws its own raised modal frame.
    QPainter painter(this);
    qDrawWinPanel(&painter, rect(), palette(), false);
}

}  // namespace xdsl
