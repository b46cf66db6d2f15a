#include "browser/form_record.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <cerrno>

#include "browser/compare_record_dlg.h"
#include "browser/folder_picker.h"
#include "browser/page_record_channel.h"
#include "browser/page_record_compare.h"
#include "browser/page_record_phy.h"
#include "compare/record_comparison.h"
#include "link/settings_record.h"
#include "platform/program_title.h"
#include "records/record_folder.h"
#include "records/record_format.h"
#include "records/record_reader.h"
#include "ui/form_builder.h"
#include "ui/program_message.h"

namespace xdsl {
namespace {

// Template 140, in dialog units.
constexpr int kTemplateWidth = 574;
constexpr int kTemplateHeight = 384;
// Where the first update puts the sheet and the file list, in pixels.
constexpr QPoint kSheetPlace(220, 30);
constexpr QPoint kListPlace(15, 30);
// The list keeps its template width unless that would run under the sheet.
constexpr int kListSheetGap = 8;
// Room left of the form's edge beyond the sheet.
constexpr int kFormMargin = 8;
// The row of buttons under the sheet, in dialog units at the form's least size.
constexpr int kButtonRowY = 351;

// The file's name bytes, kept with each list item so that a name that is no valid text opens.
constexpr int kNameRole = Qt::UserRole;

}  // namespace

CFormRecord::CFormRecord(const ViewContext& context, QWidget* parent)
    : CDataWindowForm(context, kTemplateWidth, kTemplateHeight, parent) {
    CFormBuilder form(Form());
    m_pathCaption = form.Label(17, 7, 60, 12, {});
    m_pathDisplay = form.Label(85, 7, 482, 12, {});
    m_fileList = form.Place(new QListWidget, 7, 29, 126, 284);
    m_fileList->setViewMode(QListView::ListMode);
    m_fileList->setFlow(QListView::TopToBottom);
    m_fileList->setWrapping(true);
    m_fileList->setResizeMode(QListView::Adjust);
    m_fileList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_fileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fileList->installEventFilter(this);
    m_fileList->viewport()->installEventFilter(this);

    m_posGroup = form.GroupBox(7, 314, 120, 39);
    m_goToBox = form.Edit(29, 327, 40, 14);
    m_turn = form.Button(75, 326, 50, 14, {}, true);
    m_changeDirectory = form.Button(14, 359, 110, 12, {});
    m_first = form.Button(230, kButtonRowY, 50, 14, QStringLiteral("|<"));
    m_previous = form.Button(290, kButtonRowY, 50, 14, QStringLiteral("<<"));
    m_next = form.Button(350, kButtonRowY, 50, 14, QStringLiteral(">>"));
    m_last = form.Button(410, kButtonRowY, 50, 14, QStringLiteral(">|"));
    m_print = form.Button(514, kButtonRowY, 50, 14, {});
    m_compare = form.Button(466, kButtonRowY, 44, 14, QStringLiteral("Compare\u2026"));
    m_compareAction = new QAction(QStringLiteral("Compare\u2026"), this);
    m_fileList->setContextMenuPolicy(Qt::CustomContextMenu);

    // The pages are the view's; the sheet takes them at the first update.
    m_sheet = new QTabWidget(Form());
    m_sheet->hide();
    m_physicalPage = new CPageRecordPhy(m_sheet);
    m_channelPage = new CPageRecordChannel(m_sheet);
    m_physicalPage->hide();
    m_channelPage->hide();

    connect(m_changeDirectory, &QPushButton::clicked, this, &CFormRecord::OnChangeDirectory);
    connect(m_first, &QPushButton::clicked, this, &CFormRecord::OnFirst);
    connect(m_previous, &QPushButton::clicked, this, &CFormRecord::OnPrevious);
    connect(m_next, &QPushButton::clicked, this, &CFormRecord::OnNext);
    connect(m_last, &QPushButton::clicked, this, &CFormRecord::OnLast);
    connect(m_turn, &QPushButton::clicked, this, &CFormRecord::OnTurn);
    connect(m_print, &QPushButton::clicked, this, &CFormRecord::PrintRequested);
    // The channel page's bits become the live channel-bit view's reference, named by their record.
    connect(m_channelPage, &CPageRecordChannel::UseAsReferenceRequested, this, [this] {
        Context().frame.LiveReference().Hold(
            m_channelPage->Bits(), QFile::decodeName(QByteArray::fromStdString(RecordName(m_file, m_record))));
    });
    connect(m_compare, &QPushButton::clicked, this, [this] { OnCompare(m_file); });
    connect(m_compareAction, &QAction::triggered, this, [this] {
        const QList<QListWidgetItem*> selected = m_fileList->selectedItems();
        OnCompare(selected.isEmpty()
                      ? m_file
                      : JoinFolderPath(m_folder, selected.first()->data(kNameRole).toByteArray().toStdString()));
    });
    // A right-click selects the file under the pointer, then offers to compare with it.
    connect(m_fileList, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        if (QListWidgetItem* item = m_fileList->itemAt(at)) {
            m_fileList->setCurrentItem(item);
        }
        QMenu menu(this);
        menu.addAction(m_compareAction);
        menu.exec(m_fileList->viewport()->mapToGlobal(at));
    });
    // "turn" is the form's default button: Enter in the go-to box presses it while it is enabled.
    connect(m_goToBox, &QLineEdit::returnPressed, this, [this] {
        if (m_turn->isEnabled()) {
            m_turn->click();
        }
    });
}

CFormRecord::~CFormRecord() = default;

void CFormRecord::OnPrintRequested(std::function<void()> print) {
    connect(this, &CFormRecord::PrintRequested, this, std::move(print));
}

void CFormRecord::OnComparisonPrintRequested(ComparisonPrint print) {
    connect(this, &CFormRecord::ComparisonPrintRequested, this, [this, print = std::move(print)] {
        if (m_comparePage != nullptr) {
            print(m_comparePage->Comparison(), m_comparePage->NameA(), m_comparePage->NameB());
        }
    });
}

void CFormRecord::OnInitialUpdate() {
    ShowNumber();

    m_sheet->addTab(m_physicalPage, QString::fromLatin1(CPageRecordPhy::kCaption));
    m_sheet->addTab(m_channelPage, QString::fromLatin1(CPageRecordChannel::kCaption));
    m_sheet->resize(m_sheet->sizeHint());
    m_sheet->move(kSheetPlace);
    m_sheet->show();
    m_fileList->move(kListPlace);
    m_fileList->resize(std::min(m_fileList->width(), kSheetPlace.x() - kListPlace.x() - kListSheetGap),
                       m_fileList->height());
    ElideNames();
    // The sheet stands where pixels place it, which may reach past the template's edge; the form
    // is at least that large and grows with the window beyond it.
    m_sheetLeast = m_sheet->size();
    AllowGrowth(QSize(m_sheet->geometry().right() + 1 + kFormMargin, m_sheet->geometry().bottom() + 1 + kFormMargin));
    m_sheet->setCurrentWidget(m_channelPage);
    m_sheet->setCurrentWidget(m_physicalPage);

    m_pathCaption->setText(QStringLiteral("Path:"));
    m_posGroup->setTitle(QStringLiteral("Pos"));
    m_turn->setText(QStringLiteral("turn"));
    m_changeDirectory->setText(QStringLiteral("change directory"));
    m_print->setText(QStringLiteral("print"));
    m_reportLabels = EnglishReportLabels();
    EnableRecordButtons(false);

    for (const char* setting : {kLastRecordFolderSetting, kLastUploadFolderSetting}) {
        const QString folder = QSettings().value(QString::fromLatin1(setting)).toString();
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
            ListFolder(QFile::encodeName(folder).toStdString());
            break;
        }
    }
}

bool CFormRecord::eventFilter(QObject* watched, QEvent* event) {
    // The scroll area filters its form's events too, from before the list exists.
    if (m_fileList == nullptr) {
        return CDataWindowForm::eventFilter(watched, event);
    }
    if (watched == m_fileList->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // A double-click beside the names selects nothing, as a click there does.
            if (m_fileList->itemAt(mouse->position().toPoint()) == nullptr) {
                m_fileList->clearSelection();
            }
            OnOpenSelected();
        }
    } else if (watched == m_fileList && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !m_fileList->selectedItems().isEmpty()) {
            OnOpenSelected();
            return true;
        }
    }
    return CDataWindowForm::eventFilter(watched, event);
}

void CFormRecord::Relayout(QSize extra) {
    m_sheet->resize(m_sheetLeast + extra);
    for (QPushButton* button : {m_first, m_previous, m_next, m_last, m_compare, m_print}) {
        button->move(button->x(), Units().Y(kButtonRowY) + extra.height());
    }
}

void CFormRecord::OnChangeDirectory() {
    CFolderPicker picker;
    picker.SetStartFolder(m_folder);
    if (picker.Browse(nullptr)) {
        ListFolder(picker.Path());
        QSettings().setValue(QString::fromLatin1(kLastRecordFolderSetting),
                             QFile::decodeName(QByteArray::fromStdString(picker.Path())));
    }
}

void CFormRecord::ListFolder(const std::string& folder) {
    m_folder = folder;
    m_fileList->clear();
    const QString shown = QFile::decodeName(QByteArray::fromStdString(folder));
    m_pathDisplay->setText(
        m_pathDisplay->fontMetrics().elidedText(shown, Qt::ElideMiddle, m_pathDisplay->contentsRect().width()));
    m_pathDisplay->setToolTip(shown);
    // Oldest first, each inserted at the top: the newest file heads the list.
    for (const std::string& name : ListRecordFilesOldestFirst(folder).names) {
        QByteArray bytes = QByteArray::fromStdString(name);
        auto* item = new QListWidgetItem(QFile::decodeName(bytes));
        item->setData(kNameRole, bytes);
        m_fileList->insertItem(0, item);
    }
    ElideNames();
}

void CFormRecord::ElideNames() {
    const QFontMetrics& metrics = m_fileList->fontMetrics();
    // Room for a name in one column (the list scrolls sideways): the view less its frame and the
    // item's own margins.
    const int room = m_fileList->width() - 2 * m_fileList->frameWidth() - 2 * metrics.averageCharWidth();
    for (int row = 0; row < m_fileList->count(); ++row) {
        QListWidgetItem* item = m_fileList->item(row);
        const QString name = QFile::decodeName(item->data(kNameRole).toByteArray());
        const QString shown = metrics.elidedText(name, Qt::ElideMiddle, room);
        item->setText(shown);
        item->setToolTip(shown == name ? QString() : name);
    }
}

void CFormRecord::OnOpenSelected() {
    const QList<QListWidgetItem*> selected = m_fileList->selectedItems();
    const std::string name =
        selected.isEmpty() ? std::string() : selected.first()->data(kNameRole).toByteArray().toStdString();
    m_record = 1;
    ShowNumber();
    m_file = JoinFolderPath(m_folder, name);
    if (name.empty()) {
        return;
    }
    // The readers refuse a file larger than any record file before reading it: the pages show
    // empty values, and the browser says why instead of offering steps through it.
    ShowRecord();
    const CRecordReader probe(m_file, m_record);
    const bool tooLarge = probe.Status().error == EFBIG;
    EnableRecordButtons(!tooLarge);
    if (tooLarge) {
        QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kAppName),
                        QFile::decodeName(QByteArray::fromStdString(probe.DescribeStatus())), QMessageBox::Ok, this);
        box.exec();
    }
}

void CFormRecord::OnFirst() {
    m_record = 1;
    ShowRecord();
    ShowNumber();
}

void CFormRecord::OnPrevious() {
    if (m_record > 1) {
        --m_record;
        ShowRecord();
    }
    ShowNumber();
}

void CFormRecord::OnNext() {
    if (m_record < kRecordCount) {
        ++m_record;
        ShowRecord();
    }
    ShowNumber();
}

void CFormRecord::OnLast() {
    m_record = kRecordCount;
    ShowRecord();
    ShowNumber();
}

void CFormRecord::OnTurn() {
    const int remembered = m_record;
    ReadNumber();
    if (m_record >= 1 && m_record <= kRecordCount) {
        ShowRecord();
    } else {
        m_record = remembered;
        ShowNumber();
    }
    m_goToBox->setFocus();
}

void CFormRecord::OnCompare(const std::string& preselected) {
    if (m_file.empty() || m_record < 1) {
        return;
    }
    // The open file first, then every other file listed, in the list's order.
    std::vector<CCompareRecordDlg::File> files = {{QStringLiteral("this file"), m_file}};
    int chosen = 0;
    for (int row = 0; row < m_fileList->count(); ++row) {
        const QByteArray name = m_fileList->item(row)->data(kNameRole).toByteArray();
        const std::string path = JoinFolderPath(m_folder, name.toStdString());
        if (path == m_file) {
            continue;
        }
        if (path == preselected) {
            chosen = static_cast<int>(files.size());
        }
        files.push_back({QFile::decodeName(name), path});
    }
    // The next record of the same file, the same record of another.
    const int proposed = chosen == 0 ? (m_record < kRecordCount ? m_record + 1 : m_record - 1) : m_record;
    CCompareRecordDlg dialog(this, std::move(files), chosen, proposed);
    if (dialog.exec() == QDialog::Accepted) {
        CompareWith(dialog.ChosenFile(), dialog.ChosenRecord());
    }
}

void CFormRecord::CompareWith(const std::string& path, int number) {
    if (m_comparePage == nullptr) {
        m_comparePage = new CPageRecordCompare(m_sheet);
        m_sheet->addTab(m_comparePage, QString::fromLatin1(CPageRecordCompare::kCaption));
        connect(m_comparePage, &CPageRecordCompare::PrintRequested, this, &CFormRecord::ComparisonPrintRequested);
    }
    m_comparePage->Compare(m_file, m_record, path, number, m_reportLabels);
    m_sheet->setCurrentWidget(m_comparePage);
}

void CFormRecord::ShowRecord() {
    m_physicalPage->LoadPhysicalInfo(m_file, m_record);
    m_channelPage->LoadChannelBits(m_file, m_record);
}

void CFormRecord::ShowNumber() {
    m_goToBox->setText(QString::number(m_record));
}

void CFormRecord::ReadNumber() {
    std::optional<int32_t> number = ParseSettingsInteger(m_goToBox->text().toStdString());
    if (!number) {
        ShowIntegerPrompt(this);
        m_goToBox->setFocus();
        m_goToBox->selectAll();
        return;
    }
    m_record = *number;
}

void CFormRecord::EnableRecordButtons(bool enable) {
    for (QPushButton* button : {m_print, m_previous, m_next, m_first, m_last, m_turn, m_compare}) {
        button->setEnabled(enable);
    }
    m_compareAction->setEnabled(enable);
}

}  // namespace xdsl
