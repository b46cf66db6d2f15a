// CFolderPicker: lets the user pick a folder in the desktop's folder dialog, with a text above the
// folder view, a caption, a folder the view may not leave, a folder it opens in, a folder selected
// at opening, and a check that says whether the selected folder may be taken. The record
// browser's "change directory" opens it in the folder listed, every other option at its default.
// Made by the command that needs a folder, for one or more Browse calls; UI thread only. Paths are
// the file system's bytes, of any length.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace xdsl {

class CFolderPicker {
  public:
    // Flags of the dialog. Every folder it shows is a file-system folder, so of these only
    // kStatusText changes what it does: it shows the selection check's status text below the view.
    static constexpr unsigned kFileSystemFoldersOnly = 0x1;
    static constexpr unsigned kStatusText = 0x4;
    static constexpr unsigned kFileSystemAncestors = 0x8;
    static constexpr unsigned kDefaultFlags = kFileSystemFoldersOnly | kFileSystemAncestors;

    CFolderPicker() = default;
    virtual ~CFolderPicker() = default;
    CFolderPicker(const CFolderPicker&) = delete;
    CFolderPicker& operator=(const CFolderPicker&) = delete;

    // Shown above the folder view when the instruction text is empty.
    void SetTitle(const QString& title) { m_title = title; }
    // Shown above the folder view; takes precedence over the title.
    void SetInstruction(const QString& instruction) { m_instruction = instruction; }
    // The dialog's caption when not empty.
    void SetCaption(const QString& caption) { m_caption = caption; }
    // When not empty, the view starts at this folder and does not go above it.
    void SetRootFolder(const std::string& root) { m_root = root; }
    // When not empty, selected at opening; trailing white space and one trailing "/" are removed
    // (the root folder "/" stays as it is).
    void SetInitialFolder(const std::string& folder);
    // When not empty, the view opens inside this folder (before an initial folder is selected).
    void SetStartFolder(const std::string& folder) { m_start = folder; }
    void SetFlags(unsigned flags) { m_flags = flags; }

    const std::string& InitialFolder() const { return m_initial; }
    unsigned Flags() const { return m_flags; }

    // Shows the dialog modally over `owner` (nullptr for none). True when the user picked a
    // folder: Path() is then its path. False when the user cancelled or the item picked has no
    // path; Path() is then left as it was.
    bool Browse(QWidget* owner);
    const std::string& Path() const { return m_path; }

  protected:
    // Called as the selection changes, with the selected folder's path (empty for an item that
    // has none); returns whether the dialog's OK button may be pressed and may set a status text.
    // The default takes every selection and gives no text.
    virtual bool CheckSelection(const std::string& path, QString& status);

  private:
    friend class CFolderDialog;

    QString m_title;
    QString m_instruction;
    QString m_caption;
    std::string m_root;
    std::string m_initial;
    std::string m_start;
    unsigned m_flags = kDefaultFlags;
    std::string m_path;
};

}  // namespace xdsl
