/*
 * Finds the game folder by testing candidate places in a fixed order and, when none fits, by
 * asking the user. candidates() collects the working folder and the folders named by the
 * launcher's INI, by Wine's App Paths and by the editor's remembered INI. It pairs each folder
 * with a sentence for the final message. app_FindGameFolder tests each candidate with
 * app_IsGameFolder, then repeats the chooser until it gets a valid pick, which is saved by
 * remember, or a cancel. A cancel ends in a message that lists every place looked at.
 */
#include "qarnedit/ui/GameFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/CaseBlindPath.h"
#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "platform/SystemIntegration.h"

namespace fs = std::filesystem;

namespace qarnedit {

namespace {

// Spaces and tabs are trimmed from both ends, and carriage returns from the end as well, so a file
// with CRLF line ends reads like one with LF.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The game folder an INI-format file names under [FOLDERS] QARN, as the launcher reads it:
// names without regard to case, blanks and one pair of quotes around the value dropped. The
// launcher keeps a file written by a Windows program in its code page.
std::string folderSetting(const fs::path& file) {
    // A file that is missing or cannot be read gives no lines, and so an empty result.
    std::ifstream in(file, std::ios::binary);
    bool inFolders = false;
    for (std::string line; std::getline(in, line);) {
        const std::string_view t = trimmed(line);
        // Any section header sets inFolders afresh. Example: after "[Folders]" and then "[Paths]",
        // keys under [Paths] are skipped.
        if (!t.empty() && t.front() == '[') {
            inFolders = platform::equalsNoCase(t, "[FOLDERS]");
            continue;
        }
        const size_t eq = t.find('=');
        if (!inFolders || eq == std::string_view::npos ||
            !platform::equalsNoCase(trimmed(t.substr(0, eq)), "QARN"))
            continue;
        std::string_view value = trimmed(t.substr(eq + 1));
        // Only one enclosing pair of quotes is removed: "\"/games/qarn\"" becomes /games/qarn, and
        // a lone leading quote is kept.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // The first QARN key under [FOLDERS] wins; any later ones are never read.
        return platform::isValidUtf8(value) ? std::string(value) : platform::cp1252ToUtf8(value);
    }
    return {};
}

// One place looked at: the folder it gave ("" for none) and what the user is told about it.
struct Looked {
    fs::path folder;
    std::string said;
};

std::string notGame(const fs::path& folder) {
    std::error_code ec;
    // The error_code overload makes a missing or unreadable folder count as "does not exist"
    // instead of throwing.
    return folder.string() + (fs::is_directory(folder, ec)
                                  ? ", which holds no qarn.pff, text.bin or qarnwpn.bin"
                                  : ", which does not exist");
}

std::vector<Looked> candidates(const GameFolderPlaces& p) {
    std::vector<Looked> out;
    // The order of push_back is the search order that app_FindGameFolder follows.
    out.push_back({p.workFolder, "the working folder " + notGame(p.workFolder)});
    // An empty setting becomes an empty path, which app_IsGameFolder always rejects.
    const std::string set = folderSetting(p.launcherSettings);
    out.push_back(
        {set, "Questral's settings " + p.launcherSettings.string() + ": " +
                  (set.empty() ? "no game folder is set" : "the game folder " + notGame(set))});
    const std::string installed = platform::WineGameAppPath(p.winePrefix, "qarndem.exe");
    out.push_back({installed, "Wine's App Paths in " + p.winePrefix.string() + ": " +
                                  (installed.empty() ? "the game is not registered"
                                                     : "the game is in " + notGame(installed))});
    // The remembered file is listed only when it names a folder; otherwise it is left out of the
    // final message.
    if (const std::string chosen = folderSetting(p.remembered); !chosen.empty())
        out.push_back({chosen, "the folder chosen before, " + notGame(chosen)});
    return out;
}

// Where a chooser opens: the Wine prefix's drive_c, where an installed game lies, else home.
std::string chooserStart(const GameFolderPlaces& p) {
    std::error_code ec;
    if (fs::is_directory(p.winePrefix / "drive_c", ec)) return (p.winePrefix / "drive_c").string();
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : std::string();
}

void remember(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // A choice not kept only means the chooser comes again next time.
    (void)platform::writeFileAtomic(file, "[FOLDERS]\nQARN=" + folder.string() + "\n");
}

}  // namespace

GameFolderPlaces app_GameFolderPlaces(const fs::path& workFolder) {
    const fs::path program = platform::runningProgramFolder();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // The program folder's write access is passed on as a flag; unset environment variables become
    // empty strings.
    const fs::path settings = platform::chooseSettingsFolder(
        program, ::access(program.c_str(), W_OK) == 0, config != nullptr ? config : "",
        home != nullptr ? home : "");
    return {workFolder, settings / "stowly.ini", platform::defaultWinePrefix(),
            platform::XdgFolders::fromEnvironment().configHome / "qarnedit" / "qarnedit.ini"};
}

bool app_IsGameFolder(const fs::path& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return false;
    // Any one of the three files is enough, each found without regard to letter case.
    for (const char* name : {"qarn.pff", "text.bin", "qarnwpn.bin"}) {
        const auto found = platform::resolveCaseBlind(folder, name);
        if (found && fs::is_regular_file(*found, ec)) return true;
    }
    return false;
}

std::optional<fs::path> app_FindGameFolder(platform::Prompts& prompts,
                                           const GameFolderPlaces& places) {
    const std::vector<Looked> looked = candidates(places);
    for (const Looked& l : looked)
        if (app_IsGameFolder(l.folder)) return l.folder;
    // A wrong pick shows a warning and brings the chooser back; only a cancel or an empty pick
    // leaves the loop.
    for (;;) {
        const auto chosen = prompts.chooseFolder(
            "QARNEDIT did not find the QARN game folder: choose it", chooserStart(places));
        if (!chosen || chosen->empty()) break;
        if (app_IsGameFolder(*chosen)) {
            remember(places.remembered, *chosen);
            return fs::path(*chosen);
        }
        prompts.message("This is not the game folder: " + notGame(*chosen) + ".",
                        platform::Buttons::Ok, platform::Icon::Exclamation);
    }
    // This message is reached only after the user cancels, and it lists the places in the order
    // they were tried.
    std::string text = "QARNEDIT could not find the QARN game folder. It looked at:";
    for (const Looked& l : looked) text += "\n- " + l.said;
    text +=
        "\n\nStart QARNEDIT with the game folder as its argument (qarnedit /path/to/game), or set "
        "the game folder in Questral (Tools > Options).";
    prompts.message(text, platform::Buttons::Ok, platform::Icon::Critical);
    return std::nullopt;
}

}  // namespace qarnedit
