#pragma once
// The style editor: a style file's entries in a project tree, texts and script modules in a
// code window, pictures and sounds previewed, entries added, made and deleted, the project
// saved back to a style file and tried on the running launcher at once ("Load style"). A
// second tree, the debug panel, opens any launcher window to look at the style on it.
//
// Every edit goes to a working copy of the style (see StyleProject); the style file changes
// only when the project is saved, and the editor asks before anything unsaved is lost. The
// editor itself is never styled.

#include <QDialog>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

#include "questral/style/StyleProject.h"
#include "questral/style/Wave.h"

class QAction;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace questral {

struct Services;
class WindowRegistry;

class FrmEdit : public QMainWindow {
    Q_OBJECT
public:
    FrmEdit(Services& services, WindowRegistry& registry, QWidget* parent = nullptr);
    ~FrmEdit() override;

    // Opens a project: a style file, or a new project for an empty path. The project open
    // before is closed (its working copy deleted) only once the new one is open.
    void LoadStyle(const std::string& path);
    void RefreshList();
    // Stores the code window's text and saves the working copy; false (after saying why) when
    // that failed.
    bool SaveStyleScript();
    // Saves the project to `target`; false (after saying why) when the target was not written.
    bool SaveStyle(const std::string& target);
    void AddFile(const std::string& filter);
    // The name itself when it has at most 16 characters, else one the user types, or "".
    std::string Get16CharName(const std::string& name);
    void LoadMenuIcons();

    // The project open, or null.
    style::StyleProject* project() const { return project_.get(); }
    std::string OpenFileName() const { return project_ ? project_->OpenFileName : std::string(); }
    bool dirty() const { return dirty_; }
    // The entry the code window shows ("" for none).
    const std::string& codeEntry() const { return codeEntry_; }
    // The menu item of that name (mnu_new, mnu_open, ...).
    QAction* action(const char* name) const;

    // Menu commands.
    void mnuNew_Click();
    void mnuOpen_Click();
    // Save: to the target, or to a file the user chooses for a project that has none.
    bool mnuSave_Click();
    void mnuSaveAs_Click();
    void mnuNewEntry_Click(bool module);
    void mnuDeleteFile_Click();
    void mnuLoadStyle_Click();
    void mnuIndex_Click();
    void mnuTips_Click();

    // Double-clicks: an entry of the project tree, a window of the debug panel.
    void openEntry(QTreeWidgetItem* item);
    void showForm(QTreeWidgetItem* item);
    // The delete dialog's way in: the entry at `index` is marked deleted (errors are shown).
    void deleteEntry(int32_t index);

    // How pictures and sounds are shown and played; tests replace them. By default a picture
    // opens in the large preview window and a sound plays on the default output.
    std::function<void(const QImage&)> showPicture;
    std::function<void(const style::WaveSound&)> playSound;

    QTreeWidget* TreeView;
    QTreeWidget* LstDebug;
    QPlainTextEdit* TxtCode;
    QPlainTextEdit* txthelp;
    QLabel *LblProject, *LblDebug, *LblCode, *LblHelp;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildDebugPanel();
    // The failure that no project is open.
    platform::Result<void> requireProject() const;
    // Packs the code window's text when it changed and saves the working copy.
    platform::Result<void> saveScript();
    platform::Result<void> fillTree();
    platform::Result<void> addFile(const std::string& filter);
    platform::Result<void> newEntry(bool module);
    // Shows the entry at `index` of the project: its text in the code window, its picture or its
    // sound.
    platform::Result<void> showEntry(int32_t index, const std::string& name);
    // Before unsaved changes are lost: true to go on (saved, or the user chose not to).
    bool askToSave(const std::string& question, bool withCancel);
    std::string projectName() const;
    void closeProject();
    void clearCode();
    void listControls(QTreeWidgetItem* node, QWidget* window);
    void updateActions();

    Services& s_;
    WindowRegistry& registry_;
    std::unique_ptr<style::StyleProject> project_;
    std::string rootText_;
    std::string codeEntry_;
    bool codeChanged_ = false;
    bool loadingCode_ = false;
    bool dirty_ = false;
    // The debug panel's window being opened, and whether its controls were listed.
    QString pendingForm_;
    QTreeWidgetItem* pendingNode_ = nullptr;
    style::WavePlayer player_;
};

// "Select File": the entry to delete.
class FrmEditSelectFile : public QDialog {
    Q_OBJECT
public:
    explicit FrmEditSelectFile(FrmEdit& editor);
    QListWidget* List1;

private:
    void ok();
    FrmEdit& editor_;
};

}  // namespace questral
