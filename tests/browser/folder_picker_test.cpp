// The folder picker's options and results, with its dialog answered as a user would.
#include "browser/folder_picker.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <gtest/gtest.h>

#include "app/gui_helpers.h"
#include "support/temp_folder.h"

namespace xdsl::test {
namespace {

namespace fs = std::filesystem;

// Drives the folder picker through its modal dialog: a CModalAnswer holds the callback that acts
// as the user, Browse opens the dialog, and the test then compares the result and Path() with what
// the callback did. The callbacks work on the QFileDialog embedded in the picker's dialog, moving
// it with setDirectory or its name box and pressing OK through the helpers. What they see is
// copied into locals declared before the answer, because it is checked after Browse has returned.
// Each answer lives in its own braces, so a later Browse in the same test meets a new one.
QFileDialog* Files(QDialog* dialog) {
    return dialog->findChild<QFileDialog*>();
}

// Goes by the button's role, not its text, so the label and its language don't matter. The box
// searched is the one inside the embedded file dialog.
QPushButton* OkButton(QDialog* dialog) {
    QDialogButtonBox* buttons = Files(dialog)->findChild<QDialogButtonBox*>();
    for (QAbstractButton* button : buttons->buttons()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
            return qobject_cast<QPushButton*>(button);
        }
    }
    return nullptr;
}

// OK as the user presses it.
void PressOk(QDialog* dialog) {
    OkButton(dialog)->click();
}

// Takes direct children only, so the labels QFileDialog has inside itself stay out, and an empty
// list means the picker put no label of its own on the dialog.
QStringList LabelTexts(QDialog* dialog) {
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        texts << label->text();
    }
    return texts;
}

class FolderPickerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.Ok());
        fs::create_directories(m_folder.File("root/inner/deeper"));
        fs::create_directories(m_folder.File("outside"));
    }
    CTempFolder m_folder;
};

TEST_F(FolderPickerTest, DefaultsPickTheFolderShownAndCancelKeepsThePath) {
    CFolderPicker picker;
    EXPECT_EQ(picker.Flags(), 9u);
    // The made-up entry proves that the callback ran: without it the list would still hold one
    // text and the isEmpty check below would fail.
    QStringList texts{"unset"};
    {
        CModalAnswer<QDialog> answer([&](QDialog* dialog) {
            texts = LabelTexts(dialog);
            Files(dialog)->setDirectory(QString::fromStdString(m_folder.File("root")));
            EXPECT_TRUE(OkButton(dialog)->isEnabled());
            PressOk(dialog);
        });
        EXPECT_TRUE(picker.Browse(nullptr));
    }
    EXPECT_EQ(picker.Path(), m_folder.File("root"));
    EXPECT_TRUE(texts.isEmpty());  // no title, no instruction, no status line
    {
        CModalAnswer<QDialog> answer([](QDialog* dialog) { dialog->reject(); });
        EXPECT_FALSE(picker.Browse(nullptr));
    }
    EXPECT_EQ(picker.Path(), m_folder.File("root"));
}

TEST_F(FolderPickerTest, TextsCaptionAndInitialFolderAreShownAtOpening) {
    CFolderPicker picker;
    picker.SetTitle("Title");
    picker.SetInstruction("Pick the folder of the record files");
    picker.SetCaption("Record folder");
    // The trailing slash, space and tab must go, leaving the path that ends in root/inner.
    picker.SetInitialFolder(m_folder.File("root/inner") + "/ \t");
    EXPECT_EQ(picker.InitialFolder(), m_folder.File("root/inner"));
    QString caption;
    QStringList texts;
    std::string selected;
    {
        CModalAnswer<QDialog> answer([&](QDialog* dialog) {
            caption = dialog->windowTitle();
            texts = LabelTexts(dialog);
            selected = Files(dialog)->selectedFiles().value(0).toStdString();
            PressOk(dialog);
        });
        EXPECT_TRUE(picker.Browse(nullptr));
    }
    EXPECT_EQ(caption, "Record folder");
    EXPECT_EQ(texts, QStringList{"Pick the folder of the record files"});
    EXPECT_EQ(selected, m_folder.File("root/inner"));
    EXPECT_EQ(picker.Path(), m_folder.File("root/inner"));

    // With no instruction the title takes the label's place; the first opening had both set and
    // showed the instruction alone.
    picker.SetInstruction({});
    // A lone slash is the whole path, so the trimming of trailing slashes must not leave it empty.
    picker.SetInitialFolder("/");
    EXPECT_EQ(picker.InitialFolder(), "/");
    {
        CModalAnswer<QDialog> answer([&](QDialog* dialog) {
            texts = LabelTexts(dialog);
            dialog->reject();
        });
        picker.Browse(nullptr);
    }
    EXPECT_EQ(texts, QStringList{"Title"});
}

TEST_F(FolderPickerTest, RootFolderCannotBeLeft) {
    CFolderPicker picker;
    picker.SetRootFolder(m_folder.File("root"));
    std::string start;
    std::string afterUp;
    bool openAfterOutside = false;
    {
        CModalAnswer<QDialog> answer([&](QDialog* dialog) {
            QFileDialog* files = Files(dialog);
            start = files->directory().absolutePath().toStdString();
            // Found by the object name Qt gives this button in its own, non-native dialog.
            files->findChild<QAbstractButton*>("toParentButton")->click();
            afterUp = files->directory().absolutePath().toStdString();
            // A folder outside, as typed into the name box, is refused.
            files->setDirectory(QString::fromStdString(m_folder.File("outside")));
            PressOk(dialog);
            openAfterOutside = dialog->isVisible();
            files->setDirectory(QString::fromStdString(m_folder.File("root/inner/deeper")));
            PressOk(dialog);
        });
        EXPECT_TRUE(picker.Browse(nullptr));
    }
    EXPECT_EQ(start, m_folder.File("root"));
    EXPECT_EQ(afterUp, m_folder.File("root"));
    EXPECT_TRUE(openAfterOutside);
    EXPECT_EQ(picker.Path(), m_folder.File("root/inner/deeper"));
}

// Takes only folders named "inner" and says so on the status line.
class CInnerOnlyPicker final : public CFolderPicker {
  protected:
    // The result decides whether OK may be pressed, and status is the text shown with it. For a
    // path ending in root/inner the last part is "inner", so it passes with an empty status; the
    // folder "outside" fails.
    bool CheckSelection(const std::string& path, QString& status) override {
        bool inner = fs::path(path).filename() == "inner";
        status = inner ? QString() : QStringLiteral("Not a record folder");
        return inner;
    }
};

TEST_F(FolderPickerTest, SelectionCheckDecidesWhetherOkMayBePressed) {
    CInnerOnlyPicker picker;
    picker.SetFlags(CFolderPicker::kDefaultFlags | CFolderPicker::kStatusText);
    picker.SetInitialFolder(m_folder.File("outside"));
    // Each flag starts at the opposite of the value expected, so a callback that never ran fails
    // the test.
    bool okAtOutside = true;
    bool stillOpen = false;
    QStringList statusAtOutside;
    bool okAtInner = false;
    {
        CModalAnswer<QDialog> answer([&](QDialog* dialog) {
            QFileDialog* files = Files(dialog);
            QApplication::processEvents();  // the check has the last word on the OK button
            okAtOutside = OkButton(dialog)->isEnabled();
            statusAtOutside = LabelTexts(dialog);
            // Neither the button nor Enter in the dialog takes a refused folder.
            PressOk(dialog);
            // accept() is protected in QFileDialog but public in QDialog; the call through the
            // base class still reaches the override.
            static_cast<QDialog*>(files)->accept();
            stillOpen = dialog->isVisible();
            // The user types the folder "inner" into the name box.
            files->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(m_folder.File("root/inner")));
            QApplication::processEvents();
            okAtInner = OkButton(dialog)->isEnabled();
            PressOk(dialog);
            if (dialog->isVisible()) {
                dialog->reject();  // fail, not hang
            }
        });
        EXPECT_TRUE(picker.Browse(nullptr));
    }
    EXPECT_FALSE(okAtOutside);
    EXPECT_EQ(statusAtOutside, QStringList{"Not a record folder"});
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(okAtInner);
    EXPECT_EQ(picker.Path(), m_folder.File("root/inner"));
}

}  // namespace
}  // namespace xdsl::test
