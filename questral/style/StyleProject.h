#pragma once
// A style project of the style editor: the working copy of a style file that every edit goes
// to, and the style file ("target") it is saved to. The working copy is held under a lock
// file while a project is open, so a second editor cannot take it over; a working copy without
// a live lock is what an editor left when it ended without closing.

#include <QLockFile>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "questral/archives/ClsPFF.h"

namespace questral::style {

// The groups of the project tree, chosen by an entry's extension.
enum class EntryKind { Text, Module, Image, Sound, Resource };
EntryKind KindOfEntry(const std::string& name);
const char* GroupKey(EntryKind kind);   // "TEXT", "VBS", "PICTUREFOLDER", "SOUNDFOLDER", "RES"
const char* KeyPrefix(EntryKind kind);  // "TEXT", "MOD", "IMAGE", "SOUND", "FILE"

// The working copy of a style file: "~$" and its name, in its folder.
std::filesystem::path WorkingCopyFor(const std::filesystem::path& style);

// The text of an entry as the code window shows it (Windows-1252 to UTF-8, line ends as line
// feeds, the padding zeros of an empty entry left out) and the bytes it is stored as (line
// ends as CR LF, an empty text as one blank). StoredText gives nullopt for a character the
// code page cannot hold.
std::string ShownText(const archives::PffBytes& bytes);
std::optional<archives::PffBytes> StoredText(const std::string& utf8);

class StyleProject {
public:
    enum class Opened { Yes, InUse, Failed };

    StyleProject();
    // Lets the lock go. The working copy stays: it holds whatever was not saved.
    ~StyleProject();

    // A new project whose working copy is "~$newstyle.stl" in `folder` (a number is added when
    // another editor holds that one); it holds "assembly.txt" of one zero byte.
    bool CreateNew(const std::filesystem::path& folder, std::string& error);
    // Opens a style file through its working copy. When a working copy was left behind,
    // `keepLastVersion` decides whether it is kept (true) or copied afresh from the style.
    // A working copy is made in `fallbackFolder` when the style's folder cannot be written.
    Opened Open(const std::filesystem::path& style, const std::filesystem::path& fallbackFolder,
                const std::function<bool()>& keepLastVersion, std::string& error);

    // Writes what waits in the archive object to the working copy.
    platform::Result<void> SaveWorkingCopy();
    // Saves the working copy and puts a copy of it in place of `target` in one step: the
    // target is either the old file or the whole new one.
    platform::Result<void> SaveTo(const std::filesystem::path& target);
    // Deletes the working copy and lets the lock go.
    void Discard();

    archives::ClsPFF PFF;
    std::string TmpPFFFilename;  // the working copy
    std::string OpenFileName;    // the target; empty for a new project
    bool recovered = false;      // opened from a working copy left behind

private:
    bool lockWorkingCopy(const std::filesystem::path& copy);
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace questral::style
