#include "app/port_select_dlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QtWidgets/qdrawutil.h>
#include <algorithm>
#include <vector>

#include "app/main_frame.h"
#include "platform/port_list.h"
#include "ui/dialog_units.h"

namespace xdsl {
namespace {

// Room between a path and its description in the list, in average character widths.
constexpr int kDescriptionGap = 3;
// What QLineEdit keeps free on either side of its text.
constexpr int kLineEditMargin = 2;

// The port field's edit: while the user is not typing in it, a path wider than the field is drawn
// elided in the middle, so that both the folder and the device's own name stay in sight.
class CElidingLineEdit : public QLineEdit {
  public:
    explicit CElidingLineEdit(QWidget* parent) : QLineEdit(parent) {
        connect(this, &QLineEdit::textEdited, this, [this] { m_editing = true; });
    }
    // The text as taken from the list: shown elided again until the next edit.
    void EndEditing() {
        m_editing = false;
        update();
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        m_editing = true;
        QLineEdit::mousePressEvent(event);
    }
    // Any key, a cursor move too, shows the text as it is edited.
    void keyPressEvent(QKeyEvent* event) override {
        m_editing = true;
        QLineEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        m_editing = false;
        QLineEdit::focusOutEvent(event);
    }
    void paintEvent(QPaintEvent* event) override {
        QStyleOptionFrame option;
        initStyleOption(&option);
        QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        area = area.marginsRemoved(textMargins()).adjusted(kLineEditMargin, 0, -kLineEditMargin, 0);
        if (m_editing || fontMetrics().horizontalAdvance(text()) <= area.width()) {
            QLineEdit::paintEvent(event);
            return;
        }
        QPainter painter(this);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
    }

  private:
    bool m_editing = false;
};

// Draws a list entry as its path, then its adapter's description in the placeholder colour; when
// the list cannot be as wide as the entry, the path is elided in the middle.
class CPortItemDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // A little air between the rows, as a menu has.
        size.rheight() += option.fontMetrics.height() / 3;
        QString description = index.data(CPortSelectDlg::kDescriptionRole).toString();
        if (!description.isEmpty()) {
            size.rwidth() += Gap(option) + option.fontMetrics.horizontalAdvance(description);
        }
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        QString path = item.text;
        QString description = index.data(CPortSelectDlg::kDescriptionRole).toString();
        item.text.clear();
        QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

        QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
        area.adjust(kLineEditMargin, 0, -kLineEditMargin, 0);
        const QFontMetrics& metrics = item.fontMetrics;
        int descriptionWidth = description.isEmpty() ? 0 : metrics.horizontalAdvance(description);
        int pathWidth = std::min(metrics.horizontalAdvance(path),
                                 std::max(area.width() / 2, area.width() - descriptionWidth - Gap(item)));
        bool selected = item.state & QStyle::State_Selected;
        painter->save();
        painter->setFont(item.font);
        painter->setPen(item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        QRect pathArea(area.left(), area.top(), pathWidth, area.height());
        painter->drawText(pathArea, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(path, Qt::ElideMiddle, pathWidth));
        if (!description.isEmpty()) {
            QRect rest = area.adjusted(pathWidth + Gap(item), 0, 0, 0);
            if (!selected) {
                painter->setPen(item.palette.color(QPalette::PlaceholderText));
            }
            painter->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(description, Qt::ElideRight, rest.width()));
        }
        painter->restore();
    }

  private:
    static int Gap(const QStyleOptionViewItem& option) {
        return kDescriptionGap * option.fontMetrics.averageCharWidth();
    }
};

// The tool tip of a port: its whole path, and what the adapter says it is.
QString PortToolTip(const QString& path, const QString& description) {
    return description.isEmpty() ? path : path + '\n' + description;
}

}  // namespace

CPortSelectDlg::CPortSelectDlg(CMainFrame* mainFrame, const std::string& sysfsRoot)
    : QDialog(mainFrame, Qt::Dialog | Qt::FramelessWindowHint) {
    setModal(true);
    CDialogUnits du(font());
    setFixedSize(du.Size(219, 91));

    auto* prompt = new QLabel(QStringLiteral("Are you sure to be in \"Upload\"?"), this);
    prompt->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    prompt->setGeometry(du.Rect(7, 16, 205, 8));
    m_prompt = prompt;
    auto* com = new QLabel(QStringLiteral("COM:"), this);
    com->setGeometry(du.Rect(38, 45, 17, 8));
    // Wider than its 47 units so that a whole Linux device path such as /dev/ttyUSB0 shows.
    m_portField = new QComboBox(this);
    auto* edit = new CElidingLineEdit(m_portField);
    m_portField->setLineEdit(edit);
    m_portField->setInsertPolicy(QComboBox::NoInsert);
    m_portField->setItemDelegate(new CPortItemDelegate(m_portField));
    QRect field = du.Rect(74, 42, 68, 12);
    m_portField->setGeometry(field.x(), field.y() - 1, field.width(), m_portField->sizeHint().height());
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(du.Rect(148, 41, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CPortSelectDlg::accept);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setGeometry(du.Rect(149, 63, 50, 14));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_ok = ok;
    m_cancel = cancel;

    std::vector<SerialPortEntry> ports;
    std::string failure;
    if (!ListSerialPorts(ports, sysfsRoot, &failure)) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("error"), QString::fromLocal8Bit(failure), QMessageBox::Ok);
        box.exec();
    }
    // The list comes sorted as text (COM10 before COM2). The item text is the path alone, so the
    // field, and with it the answer, holds the path.
    QStringList paths;
    for (const SerialPortEntry& port : ports) {
        QString path = QString::fromLocal8Bit(port.path);
        QString description = QString::fromUtf8(port.description);
        m_portField->addItem(path);
        int row = m_portField->count() - 1;
        m_portField->setItemData(row, description, kDescriptionRole);
        m_portField->setItemData(row, PortToolTip(path, description), Qt::ToolTipRole);
        paths << path;
    }
    connect(m_portField, &QComboBox::currentIndexChanged, edit, &CElidingLineEdit::EndEditing);
    connect(m_portField, &QComboBox::editTextChanged, this, &CPortSelectDlg::ShowToolTip);
    const QString preselected = PreselectedPort(paths);
    m_portField->setCurrentIndex(paths.indexOf(preselected));
    if (!preselected.isEmpty() && m_portField->currentIndex() < 0) {
        m_portField->setEditText(preselected);  // typed last time, present still, not listed
    }
    ShowToolTip(m_portField->currentText());
    FitFieldWidth();
    FitListWidth();
    m_portField->setFocus();

    if (mainFrame) {
        mainFrame->DestroyActiveChild();
    }
}

void CPortSelectDlg::RememberPort(const std::string& port) {
    QSettings().setValue(QString::fromLatin1(kLastPortSetting), QString::fromLocal8Bit(port));
}

QString CPortSelectDlg::PreselectedPort(const QStringList& paths) {
    const QString last = QSettings().value(QString::fromLatin1(kLastPortSetting)).toString();
    // A port typed in last time counts while its device is there.
    if (!last.isEmpty() && (paths.contains(last) || QFileInfo::exists(last))) {
        return last;
    }
    const QString firstExtra = QString::fromLocal8Bit(qgetenv(kExtraPortsVariable)).section(':', 0, 0);
    if (paths.contains(firstExtra)) {
        return firstExtra;
    }
    return paths.isEmpty() ? QString() : paths.first();
}

int CPortSelectDlg::HalfScreenWidth(int fallback) const {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().width() / 2 : fallback;
}

void CPortSelectDlg::FitFieldWidth() {
    int widest = 0;
    for (int row = 0; row < m_portField->count(); ++row) {
        widest = std::max(widest, m_portField->fontMetrics().horizontalAdvance(m_portField->itemText(row)));
    }
    widest = std::max(widest, m_portField->fontMetrics().horizontalAdvance(m_portField->currentText()));
    // What the field keeps beside its text: frame, arrow, the edit's margins and a little air.
    QStyleOptionComboBox option;
    option.initFrom(m_portField);
    option.editable = true;
    const QRect text =
        m_portField->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, m_portField);
    const int around =
        m_portField->width() - text.width() + 2 * kLineEditMargin + m_portField->fontMetrics().averageCharWidth();
    const int wanted = std::min(widest + around, HalfScreenWidth(widest + around));
    const int grow = wanted - m_portField->width();
    if (grow <= 0) {
        return;
    }
    m_portField->resize(wanted, m_portField->height());
    m_ok->move(m_ok->x() + grow, m_ok->y());
    m_cancel->move(m_cancel->x() + grow, m_cancel->y());
    m_prompt->resize(m_prompt->width() + grow, m_prompt->height());
    setFixedSize(width() + grow, height());
}

void CPortSelectDlg::ShowToolTip(const QString& text) {
    int row = m_portField->findText(text);
    m_portField->setToolTip(row < 0 ? text : m_portField->itemData(row, Qt::ToolTipRole).toString());
}

void CPortSelectDlg::FitListWidth() {
    QAbstractItemView* list = m_portField->view();
    int widest = 0;
    QStyleOptionViewItem option;
    option.initFrom(list);
    for (int row = 0; row < m_portField->count(); ++row) {
        QModelIndex index = m_portField->model()->index(row, m_portField->modelColumn());
        widest = std::max(widest, m_portField->itemDelegate()->sizeHint(option, index).width());
    }
    int frame = 2 * list->frameWidth() + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    list->setMinimumWidth(std::min(widest + frame, HalfScreenWidth(widest + frame)));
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
