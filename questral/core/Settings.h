#pragma once
// The whole key table of stowly.ini behind typed getters and setters, so no window spells a
// section, a key or a default of its own.

#include <filesystem>
#include <functional>
#include <string>

#include "Ini.h"

namespace questral {

// Defaults that depend on the machine; computed only when a key is missing.
struct SettingsDefaults {
    std::filesystem::path programFolder;
    // The game folder as the launcher finds it (may ask the user).
    std::function<std::string()> gameFolder = [] { return std::string(); };
    // The "Path" value of the game's App Paths entry.
    std::function<std::string()> registeredGameFolder = [] { return std::string(); };
};

// Name, type, section, key, default (an expression over `d`, the SettingsDefaults, and `self`).
#define QARN_SETTINGS_KEYS(X)                                                                   \
    X(App, Text, "launcher", "APP", std::string())                                              \
    X(MapFolder, Text, "launcher", "PATH", d.gameFolder())                                      \
    X(TxtOutputText, Text, "launcher", "txtoutputtext", std::string())                          \
    X(ShowStatusBar, Bool, "launcher", "TXTSTATUS", true)                                       \
    X(HideQuickLinks, Int, "launcher", "SHOWQUICKLINKS", 0)                                     \
    X(GameExe, Text, "launcher", "QARNDEM.EXE", std::string("QARNDEM.EXE"))                     \
    X(GameParameters, Text, "launcher", "QARNPAR", std::string())                               \
    X(EditorExe, Text, "launcher", "QARNEDIT.EXE", std::string("qarnedit"))                     \
    X(ColourPicker, Text, "launcher", "color", (d.programFolder / "tintora").string())          \
    X(Convertor, Text, "launcher", "CONVERTOR", (d.programFolder / "KV3BMStoMIS.exe").string()) \
    X(PackProgram, Text, "launcher", "STOWLY.EXE", std::string("pack.exe"))                     \
    X(ShellPack, Bool, "launcher", "SHELLPACK", false)                                          \
    X(PlayingProgram, Text, "launcher", "PACK.EXE", std::string("pack.exe"))                    \
    X(ShellImPlaying, Bool, "launcher", "SHELLIMPLAYING", false)                                \
    X(HomePage, Text, "launcher", "HOMEPAGE", std::string("https://kolvane.example.org/"))      \
    X(WindowsRunner, Text, "launcher", "WINDOWSRUNNER", std::string())                          \
    X(PffBase, Text, "launcher", "PFFBASE", std::string("qarn.pff"))                            \
    X(WarnOverwrite, Bool, "launcher", "WARNOVERWRITE", true)                                   \
    X(Style, Text, "launcher", "STYLE", (d.programFolder / "default.stl").string())             \
    X(Options0, Bool, "launcher", "OPTIONS0", false)                                            \
    X(Options1, Bool, "launcher", "OPTIONS1", true)                                             \
    X(Options3, Bool, "launcher", "OPTIONS3", false)                                            \
    X(CheckGamePath, Bool, "launcher", "CHECKZNPATH", true)                                     \
    X(FirstRun, Bool, "launcher", "FIRSTRUN", true)                                             \
    X(PathList, Text, "launcher", "PATHLIST", self.getMapFolder())                              \
    X(KvVersion, Int, "launcher", "KVVERSION", -1)                                              \
    X(ResetGames, Int, "launcher", "RESETGAMES", 0)                                             \
    X(RenameA, Text, "launcher", "renameA", std::string())                                      \
    X(TimeMin, Int, "launcher", "TIMEMIN", 15)                                                  \
    X(TimeSec, Int, "launcher", "TIMESEC", 58)                                                  \
    X(GameTimer, Int, "launcher", "GAMETIMER", 1)                                               \
    X(PcPath, Text, "launcher", "PCPATH", std::string("C:\\"))                                  \
    X(RemPath, Text, "launcher", "REMPATH", std::string("C:\\"))                                \
    X(TxtPc, Text, "launcher", "TXTPC", d.programFolder.string())                               \
    X(TxtRem, Text, "launcher", "TXTREM", d.programFolder.string())                             \
    X(UpOp1, Bool, "launcher", "UPOP1", false)                                                  \
    X(UpOp2, Bool, "launcher", "UPOP2", true)                                                   \
    X(UpCh1, Int, "launcher", "UPCH1", 1)                                                       \
    X(CheckCrc, Int, "launcher", "CHECKCRC", 1)                                                 \
    X(ImagePath, Text, "LAUNCHER", "IMAGEPATH", self.getMapFolder())                            \
    X(Comments, Int, "launcher", "COMMENTS", 1)                                                 \
    X(AutoRename, Int, "launcher", "autorename", 1)                                             \
    X(SavePass, Int, "launcher", "save pass", 1)                                                \
    X(UploadDir, Text, "launcher", "UPLOADDIR", d.gameFolder())                                 \
    X(UserName, Text, "launcher", "USERNAME", std::string())                                    \
    X(GameFolderSetting, Text, "FOLDERS", "QARN", d.registeredGameFolder())                     \
    X(ShowBanners, Bool, "BANNERS", "SHOW", true)                                               \
    X(LastVisit, Int, "MAPS", "LASTVISIT", 0)                                                   \
    X(ProgramsTotal, Int, "PROGRAMS", "TOT", 0)                                                 \
    X(AddinsTotal, Int, "AUTO HOST ADDINS", "TOT", 0)                                           \
    X(ChatVersion, Int, "Chat", "VER", 0)                                                       \
    X(ChatTotal, Int, "Chat", "TOTMSG", 0)                                                      \
    X(ChatTime, Int, "Chat", "TIME", 60)                                                        \
    X(ChatRandom, Int, "Chat", "RAND", 0)                                                       \
    X(NameEditorPath, Text, "name editor", "QARNPATH", d.registeredGameFolder())                \
    X(HelpVersion, Int, "HELP", "VERSION", 0)                                                   \
    X(HelpPath, Text, "HELP", "PATH", std::string())

class Settings {
public:
    using Text = std::string;
    using Bool = bool;
    using Int = long long;

    Settings(std::filesystem::path file, SettingsDefaults defaults)
        : file_(std::move(file)), defaults_(std::move(defaults)) {}

    const std::filesystem::path& file() const { return file_; }
    const SettingsDefaults& defaults() const { return defaults_; }

#define QARN_DECLARE_KEY(Name, Type, Section, Key, Default) \
    Type get##Name() const;                                 \
    platform::Result<void> set##Name(const Type& value);
    QARN_SETTINGS_KEYS(QARN_DECLARE_KEY)
#undef QARN_DECLARE_KEY

    // Numbered entries: user programs 0..ProgramsTotal, add-ins 1..AddinsTotal, messages.
    Text programName(int i) const { return text("PROGRAM" + std::to_string(i), "NAME", "ERROR"); }
    Text programPath(int i) const { return text("PROGRAM" + std::to_string(i), "PATH", ""); }
    platform::Result<void> setProgram(int i, const Text& name, const Text& path);
    Text addinName(int i) const {
        return text("AUTO HOST ADDINS", "NAME" + std::to_string(i), "Unknown");
    }
    // The auto host and the add-in manager read this key with different defaults.
    Text addinClsid(int i, const Text& fallback) const {
        return text("AUTO HOST ADDINS", "CLSID" + std::to_string(i), fallback);
    }
    Text chatMessage(int n) const {
        return text("Chat", "MSG" + std::to_string(n), "Typ your message here");
    }
    Int chatMessageKey(int n) const { return integer("Chat", "MSGKEY" + std::to_string(n), 84); }
    // Preview picture of a map, keyed by its file name or full path.
    Text image(const Text& mapKey) const { return text("IMAGE", mapKey, ""); }

    // The value as the file holds it; nullopt when the key is missing (the default not applied).
    std::optional<Text> stored(const std::string& section, const std::string& key) const {
        return raw(section, key);
    }
    // Generic access for entries whose names are built at run time.
    Text text(const std::string& section, const std::string& key, const Text& fallback) const;
    Bool boolean(const std::string& section, const std::string& key, Bool fallback) const;
    Int integer(const std::string& section, const std::string& key, Int fallback) const;
    platform::Result<void> write(const std::string& section, const std::string& key,
                                 const Text& value);
    platform::Result<void> write(const std::string& section, const std::string& key, Bool value);
    platform::Result<void> write(const std::string& section, const std::string& key, Int value);
    // Several changes in one atomic write of the settings file.
    platform::Result<void> edit(const std::function<bool(IniDocument&)>& change) {
        return store_.edit(file_, change);
    }

private:
    std::optional<std::string> raw(const std::string& section, const std::string& key) const {
        return store_.find(file_, section, key);
    }

    std::filesystem::path file_;
    SettingsDefaults defaults_;
    // The settings file as last read: each read checks it is still the file on disk, and each
    // write reads it again under its lock, so another program's changes are never lost.
    mutable IniStore store_;
};

}  // namespace questral
