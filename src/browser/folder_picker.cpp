#include "browser/folder_picker.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>
#include <utility>

namespace xdsl {
namespace {

bool IsInside(const QString& folder, const QString& root) {
    const QString clean = QDir::cleanPath(folder);
    return clean == root || clean.startsWith(root.endsWith('/') ? root : root + '/');
}

// The folder view: a file dialog that shows folders only and takes a folder only when `check`
// takes it: OK is enabled by the check of what it would take now, and pressing it (or Enter in
// the name box) asks the check again.
class CCheckedFileDialog final : public QFileDialog {
  public:
    using Check = std::function<bool(const QString& folder)>;

    CCheckedFileDialog(QWidget* parent, Check check) : QFileDialog(parent), m_check(std::move(check)) {}

    // The folder OK would take now.
    QString Picked() const { return selectedFiles().value(0); }

    void Recheck() {
        m_allowed = m_check(Picked());
        ApplyAllowed();
        // The dialog sets its OK button itself as the selection changes: have the last word.
        QTimer::singleShot(0, this, [this] { ApplyAllowed(); });
    }

    void accept() override {
        if (m_check(Picked())) {
            QFileDialog::accept();
        }
    }

  private:
    void ApplyAllowed() {
        if (auto* buttons = findChild<QDialogButtonBox*>()) {
            for (QAbstractButton* button : buttons->buttons()) {
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
                    button->setEnabled(m_allowed);
                }
            }
        }
    }

    Check m_check;
    bool m_allowed = true;
};

}  // namespace

// The dialog of one Browse: the picker's text above the folder view and its status line below.
class CFolderDialog final : public QDialog {
  public:
    CFolderDialog(CFolderPicker& picker, QWidget* owner) : QDialog(owner), m_picker(picker) {
        auto* layout = new QVBoxLayout(this);
        const QString text = picker.m_instruction.isEmpty() ? picker.m_title : picker.m_instruction;
        if (!text.isEmpty()) {
            auto* label = new QLabel(text);
            label->setWordWrap(true);
            layout->addWidget(label);
        }
        if (!picker.m_root.empty()) {
            m_root = QDir(QFile::decodeName(QByteArray::fromStdString(picker.m_root))).absolutePath();
        }
        m_files = new CCheckedFileDialog(this, [this](const QString& folder) { return Check(folder); });
        m_files->setWindowFlags(Qt::Widget);
        m_files->setOption(QFileDialog::DontUseNativeDialog);
        m_files->setOption(QFileDialog::ShowDirsOnly);
        m_files->setFileMode(QFileDialog::Directory);
        m_files->setSizeGripEnabled(false);
        layout->addWidget(m_files);
        if (picker.m_flags & CFolderPicker::kStatusText) {
            m_status = new QLabel;
            layout->addWidget(m_status);
        }
        setWindowTitle(picker.m_caption.isEmpty() ? m_files->windowTitle() : picker.m_caption);

        if (!m_root.isEmpty()) {
            m_files->setSidebarUrls({QUrl::fromLocalFile(m_root)});
            connect(m_files, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
                if (!IsInside(folder, m_root)) {
                    m_files->setDirectory(m_root);
                }
            });
        }
        m_files->setDirectory(m_root.isEmpty() ? QDir::homePath() : m_root);
        if (!picker.m_start.empty()) {
            m_files->setDirectory(QFile::decodeName(QByteArray::fromStdString(picker.m_start)));
        }
        if (!picker.m_initial.empty()) {
            QFileInfo initial(QFile::decodeName(QByteArray::fromStdString(picker.m_initial)));
            m_files->setDirectory(initial.absolutePath());
            m_files->selectFile(initial.fileName());
        }

        // Whatever changes what OK would take: a click, a folder entered, a name typed.
        connect(m_files, &QFileDialog::currentChanged, m_files, &CCheckedFileDialog::Recheck);
        connect(m_files, &QFileDialog::directoryEntered, m_files, &CCheckedFileDialog::Recheck);
        if (auto* name = m_files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            connect(name, &QLineEdit::textChanged, m_files, &CCheckedFileDialog::Recheck);
        }
        connect(m_files, &QFileDialog::finished, this, &QDialog::done);
        m_files->Recheck();
    }

    QString Picked() const { return m_files->Picked(); }

  private:
    // A folder outside the root (typed into the name box) is refused before the picker's check.
    bool Check(const QString& folder) {
        if (!m_root.isEmpty() && !IsInside(folder, m_root)) {
            return false;
        }
        QString status;
        bool allowed = m_picker.CheckSelection(QFile::encodeName(folder).toStdString(), status);
        if (m_status != nullptr) {
            m_status->setText(status);
        }
        return allowed;
    }

    CFolderPicker& m_picker;
    QString m_root;
    CCheckedFileDialog* m_files = nullptr;
    QLabel* m_status = nullptr;
};

void CFolderPicker::SetInitialFolder(const std::string& folder) {
    std::string trimmed = folder;
    while (!trimmed.empty() && (trimmed.back() == ' ' || (trimmed.back() >= '\t' && trimmed.back() <= '\r'))) {
        trimmed.pop_back();
    }
    if (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    m_initial = std::move(trimmed);
}

bool CFolderPicker::Browse(QWidget* owner) {
    CFolderDialog dialog(*this, owner);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    std::string path = QFile::encodeName(dialog.Picked()).toStdString();
    if (path.empty()) {
        return false;
    }
    m_path = std::move(path);
    return true;
}

bool CFolderPicker::CheckSelection(const std::string&, QString& status) {
    status.clear();
    return true;
}

}  // namespace xdsl
