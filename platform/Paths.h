#pragma once
// Where the program, its settings and its temporary files live.

#include <filesystem>
#include <string>

namespace platform {

struct Paths {
    std::filesystem::path programFolder;   // folder of the running program file
    std::filesystem::path settingsFolder;  // where stowly.ini, logs and downloaded lists live
    std::filesystem::path tempFolder;      // private to this run (mode 0700)
    bool portable = false;                 // settings live beside the program

    // The settings folder joined with a file name: where the program's own data files go.
    std::filesystem::path appFile(const std::string& name) const { return settingsFolder / name; }
};

// The folder of the running program (from /proc/self/exe).
std::filesystem::path runningProgramFolder();

// The settings folder: the program folder when it is writable and not a `bin` folder, where
// installed programs live (portable mode), otherwise
// $XDG_CONFIG_HOME/questral, or ~/.config/questral when that variable is unset or relative.
// `xdgConfigHome` and `home` are the environment's values ("" when unset).
std::filesystem::path chooseSettingsFolder(const std::filesystem::path& programFolder,
                                           bool programFolderWritable,
                                           const std::string& xdgConfigHome,
                                           const std::string& home);

// Where a program keeps its logs and backups: $XDG_STATE_HOME/<program>, or
// ~/.local/state/<program> when that variable is unset or relative (the XDG rules ignore a
// relative value). The folder is not created.
std::filesystem::path userStateFolder(const std::string& program);

// A private folder for one run: created with mode 0700 under $TMPDIR (or /tmp) and removed with
// everything in it when the object goes away, or when SIGTERM, SIGINT or SIGHUP stops the
// process (unless the program ignores or handles that signal itself). Its name,
// "<prefix>-<pid>-<start>-<host>-XXXXXX", says which process made it: the pid, the moment that
// process started (in clock ticks since the computer started) and the computer. Making one first
// removes the folders of this prefix whose process is gone (killed, or the computer stopped
// under it); a folder whose process still runs is never touched.
class RunTempFolder {
public:
    explicit RunTempFolder(const std::string& prefix = "questral");
    ~RunTempFolder();
    RunTempFolder(const RunTempFolder&) = delete;
    RunTempFolder& operator=(const RunTempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool ok() const { return !path_.empty(); }

private:
    std::filesystem::path path_;
    int owner_ = 0;  // the process that made the folder
};

// The moment a process started, in clock ticks since the computer started (as /proc gives it);
// 0 when it is not known.
uint64_t processStartTime(pid_t pid);

// The settings of a launcher run in portable mode from `portableFolder` (a build tree's, as
// scripts/run.sh starts it) carried over to `settingsFolder` once: only while that holds no
// stowly.ini yet, and no file there is ever replaced. The settings, the per-user values and the
// remembered player names are copied, stowly.ini last, each whole or not at all. True when
// stowly.ini was carried over.
bool carryOverSettings(const std::filesystem::path& portableFolder,
                       const std::filesystem::path& settingsFolder);

// Fills every field for this run: the real program folder, the settings folder (created when
// missing) and `temp` as the temporary folder.
Paths detectPaths(const RunTempFolder& temp);

}  // namespace platform
