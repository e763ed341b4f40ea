#pragma once
// The launcher's ties into the desktop: the program that opens maps (.bms), map lists (.lst) and
// styles (.stl), the kolvane:// protocol, the launcher's own entry (the App Paths of the old
// platform), the game folder a Windows installer registered, and a few per-user values.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Prompts.h"

namespace platform {

enum class FileType { Bms, Lst, Stl };

// The extension as the questions name it (".bms") and the MIME type the desktop knows it by.
const char* extensionOf(FileType type);
const char* mimeTypeOf(FileType type);
inline constexpr const char* kProtocolMimeType = "x-scheme-handler/kolvane";

class SystemIntegration {
public:
    virtual ~SystemIntegration() = default;

    // Makes this launcher the opener of the type, asking before replacing another program;
    // true when it is this launcher's afterwards.
    virtual bool associate(FileType type) = 0;
    // Removes this launcher as the opener after a question, putting back the program that had
    // it before; false when it was not this launcher's or the user declined.
    virtual bool removeAssociation(FileType type) = 0;
    virtual bool isAssociated(FileType type) = 0;

    // The protocol: `current` is what opens it now ("" when nothing does).
    virtual bool registerUrlProtocol() = 0;
    virtual void unregisterUrlProtocol() = 0;
    virtual bool isUrlProtocolRegistered(std::string& current) = 0;

    // The launcher's own entry: `current` is the program the entry names ("" when none).
    virtual bool isAppPathRegistered(std::string& current) = 0;
    virtual bool registerAppPath() = 0;

    // The "Path" of the game's App Paths entry; "" when the game is not registered.
    virtual std::string gameAppPath() = 0;

    // Per-user values by application, section and key ("" when missing).
    virtual std::string userValue(const std::string& app, const std::string& section,
                                  const std::string& key) = 0;
    virtual Result<void> setUserValue(const std::string& app, const std::string& section,
                                      const std::string& key, const std::string& value) = 0;
    virtual Result<void> removeUserValue(const std::string& app, const std::string& section,
                                         const std::string& key) = 0;

    // The "Open With" entry that stood in for the old Send To shortcut.
    virtual bool hasOpenWithEntry() = 0;
    virtual Result<void> setOpenWithEntry(bool present) = 0;
};

// Where the freedesktop backend reads and writes; from the XDG variables by default.
struct XdgFolders {
    std::filesystem::path dataHome, configHome;
    std::vector<std::filesystem::path> dataDirs, configDirs;
    static XdgFolders fromEnvironment();
};

// The game folder registered under a Wine prefix: the "Path" value of the game's App Paths key
// (a list of folders split by ";"), else the folder of the program its default value names, the
// user's own key (user.reg) before the machine's (system.reg), its drive letter mapped through
// dosdevices/. An expandable value may name the system's drive and folder, the program and
// common files folders, the user's profile folders and the variables of the prefix's
// environment (ProgramData, ALLUSERSPROFILE, PUBLIC, ...) by their names, filled in as the
// prefix defines them; it is taken as it is when it has no "%". The first that names a folder on
// the disk; "" when none does.
std::string WineGameAppPath(const std::filesystem::path& prefix, const std::string& exeName);
// $WINEPREFIX, or ~/.wine.
std::filesystem::path defaultWinePrefix();

class FreedesktopIntegration final : public SystemIntegration {
public:
    // `program`: the running launcher; `userValues`: the file of the per-user values.
    FreedesktopIntegration(Prompts& prompts, std::filesystem::path program,
                           std::filesystem::path userValues, XdgFolders folders,
                           std::filesystem::path winePrefix);

    bool associate(FileType type) override;
    bool removeAssociation(FileType type) override;
    bool isAssociated(FileType type) override;
    bool registerUrlProtocol() override;
    void unregisterUrlProtocol() override;
    bool isUrlProtocolRegistered(std::string& current) override;
    bool isAppPathRegistered(std::string& current) override;
    bool registerAppPath() override;
    std::string gameAppPath() override;
    std::string userValue(const std::string& app, const std::string& section,
                          const std::string& key) override;
    Result<void> setUserValue(const std::string& app, const std::string& section,
                              const std::string& key, const std::string& value) override;
    Result<void> removeUserValue(const std::string& app, const std::string& section,
                                 const std::string& key) override;
    bool hasOpenWithEntry() override;
    Result<void> setOpenWithEntry(bool present) override;

    // The handlers a launcher of our own build tree holds (the desktop entry names it, or names
    // a launcher that is gone) pass to this one without a question: the entry is written anew
    // for this program with the types the tree held. The types taken; none when the entry is
    // this program's, another installed launcher's, or missing.
    std::vector<std::string> takeOverFromBuildTree();
    // The program the desktop entry names when it is a launcher in one of our build trees
    // (see isBuildTreeProgram); "" otherwise.
    std::filesystem::path buildTreeInEntry() const;

    // The desktop entry's id, the file name under applications/.
    static constexpr const char* kDesktopId = "questral.desktop";
    // What the desktop will open `mimeType` with: the first default that is installed.
    std::string defaultFor(const std::string& mimeType) const;
    std::filesystem::path desktopFile() const;
    std::filesystem::path mimePackage() const;

private:
    // Writes the desktop entry and the MIME package when they differ from what is there, then
    // lets the desktop's databases catch up.
    Result<void> install();
    bool ours(const std::string& desktopId) const;
    std::string commandOf(const std::string& desktopId) const;
    Result<void> setDefault(const std::string& mimeType, const std::string& value);

    Prompts& prompts_;
    std::filesystem::path program_, userValues_, winePrefix_;
    XdgFolders folders_;
};

// Whether `program` was built in a build folder of this project and runs from there, as
// scripts/run.sh starts it: a folder above it (up to four levels) holds the CMakeCache.txt of
// this project.
bool isBuildTreeProgram(const std::filesystem::path& program);

// The desktop entry that starts `program` for the MIME types it claims, and the MIME package, as
// written: the install step's own texts, the entry's Exec line naming `program` as the install
// step names the installed one (with every type claimed, the two entries are the same bytes).
std::string desktopEntryText(const std::filesystem::path& program,
                             const std::vector<std::string>& mimeTypes);
std::string mimePackageText();

}  // namespace platform
