/*
 * Starts the game, the editor, two tools, the help page and the user's own programs through the
 * runner service. Each launcher checks first that the file is there and turns every failed start
 * into a message for the window. A game start is handed back as a GameStartWatch, which the window
 * polls with step() until the game exits, Wine's wineboot stays quiet long enough, or the longest
 * wait passes. The user-program list lives in the settings as PROGRAM<n> sections counted by TOT.
 * LoadUserPrograms reads it into ProgramManager's working copy, and SaveUserPrograms writes that
 * copy back in one edit.
 */
#include "Launch.h"

#include <algorithm>
#include <charconv>

#include "platform/AtomicFile.h"
#include "platform/CaseBlindPath.h"
#include "questral/core/FileNames.h"
#include "questral/core/Files.h"
#include "questral/core/GameFolder.h"
#include "questral/core/Programs.h"

namespace questral {
namespace fs = std::filesystem;

namespace {

using platform::Result;
using platform::Severity;

// The highest entry number read from the settings: a damaged TOT must not hang the start.
constexpr long long kMaxUserPrograms = 10000;

// A start that failed is said, never swallowed.
Result<void> started(const std::string& program, const platform::Result<void>& r) {
    // A failed result becomes a Critical message naming the program, with the runner's own text on
    // the next line; a success passes through as an empty result.
    if (!r)
        return Message("Could not start " + program + "\r\n" + r.error().text, Severity::Critical);
    return {};
}

// A program that is not where the settings say: the window opens the options after the message.
platform::Error programMissing(std::string text, Severity severity = Severity::Note) {
    // Numbered kProgramMissing so the window knows to open the options afterwards; a Note unless
    // the caller raises it, as launchQARN does with Critical.
    return platform::Error{kProgramMissing, std::move(text), kAppTitle, severity};
}

// `name` below `folder`, found without regard to case; an absolute name stands as it is.
std::string inFolder(const std::string& folder, const std::string& name) {
    // A relative name found in any letter case returns the real name on disk. One that is not
    // found is joined as typed, so the caller's existence check fails with that path in its
    // message.
    if (fs::path(name).is_absolute()) return name;
    if (auto found = platform::resolveCaseBlind(folder, name)) return found->string();
    return (fs::path(folder) / name).string();
}

// The text the question names each editor file by.
std::string questionName(const std::string& file) {
    // Only the question's text is lower-cased; the file is still looked for and written under its
    // own name.
    return file == "Kv3items.bin" ? file : platform::asciiLower(file);
}

// Starts a tool whose full path is a setting, in its own folder.
Result<void> launchTool(LaunchContext& c, const std::string& path, const std::string& missingName) {
    // A missing tool is a Note naming the expected file and the stored path; the tool starts with
    // the single argument "0" and its own folder as working folder.
    if (!FileExists(path))
        return programMissing("can't find the file '" + missingName +
                              "' please select it in the options window.\r\n" + path);
    const auto folder = ParentFolder(path);
    if (!folder) return ErrorBox("", folder.error());
    return started(path, c.services.runner.start(path, {"0"}, *folder));
}

// True for a section named PROGRAM in any case followed by nothing but an integer, which is stored
// in `number`. So "program12" gives 12, while "PROGRAM", "PROGRAM 3" and "PROGRAM3x" are rejected,
// because from_chars skips no blanks and must reach the end.
bool isProgramSection(const std::string& name, long long& number) {
    if (name.size() <= 7 || !platform::equalsNoCase(name.substr(0, 7), "PROGRAM")) return false;
    const char* first = name.data() + 7;
    const char* last = name.data() + name.size();
    auto [end, ec] = std::from_chars(first, last, number);
    return ec == std::errc() && end == last;
}

// The output lines a failed game start shows: enough for Wine's reason, not a screenful.
constexpr size_t kFailureLines = 8;

// The last `count` lines of `text` that hold something, joined by CR LF.
std::string lastLines(const std::string& text, size_t count) {
    // Lines are gathered from the end backwards and reversed at the end. Trace of "a\r\nb\n\n"
    // with count 2: the two empty tails are skipped and "b" is kept. Then "a\r" loses its CR and
    // the loop stops at the text's start, giving "a\r\nb".
    std::vector<std::string> lines;
    size_t end = text.size();
    while (end > 0 && lines.size() < count) {
        // end is above zero here, so end - 1 is a valid place to start the backward search.
        const size_t start = text.rfind('\n', end - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        std::string line = text.substr(from, end - from);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
        if (start == std::string::npos) break;
        end = start;
    }
    std::string out;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        out += (out.empty() ? "" : "\r\n") + *it;
    return out;
}

}  // namespace

// Scans one character at a time: blanks outside quotes end an argument, quotes toggle grouping and
// are dropped, and `have` lets a bare "" make an empty argument. Example: -a "b c" "" gives -a, b
// c and an empty string. An unclosed quote runs to the end of the text.
std::vector<std::string> SplitParameters(const std::string& text) {
    std::vector<std::string> args;
    std::string current;
    bool inQuotes = false, have = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '"') {
            // "" inside quotes is one quote character, as Windows programs read their line.
            if (inQuotes && i + 1 < text.size() && text[i + 1] == '"') {
                current += '"';
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
            have = true;
        } else if (!inQuotes && (ch == ' ' || ch == '\t')) {
            if (have) args.push_back(std::move(current));
            current.clear();
            have = false;
        } else {
            current += ch;
            have = true;
        }
    }
    if (have) args.push_back(std::move(current));
    return args;
}

// Both times start at construction, so the quiet period is measured from the start until wineboot
// is first seen.
GameStartWatch::GameStartWatch(std::shared_ptr<platform::StartedProgram> program, std::string game,
                               platform::ProcessList& processes, const platform::Clock& clock)
    : program_(std::move(program)),
      game_(std::move(game)),
      processes_(processes),
      clock_(clock),
      started_(clock.nowMs()),
      lastBusy_(started_) {}

GameStartWatch::State GameStartWatch::step() {
    // A finished state is final: later calls return it without looking again.
    if (state_ != State::Starting) return state_;
    const int64_t now = clock_.nowMs();
    // The exit is checked before the timers, so a game that failed at once is Failed even when the
    // quiet period has also passed.
    if (auto end = program_->exit()) {
        // Ending well is no failure: a runner may hand the game over and leave.
        if (!end->failed()) return state_ = State::Started;
        // The status is the signal number when the program was stopped by a signal, otherwise its
        // exit status.
        failure_ = "Could not start " + game_ + ": the game exited at once: " +
                   (end->signalled ? "it was stopped by signal " + std::to_string(end->status)
                                   : "exit status " + std::to_string(end->status)) +
                   ".";
        const std::string tail = lastLines(program_->lastOutput(), kFailureLines);
        if (!tail.empty()) failure_ += "\r\n\r\nThe last lines it wrote:\r\n" + tail;
        return state_ = State::Failed;
    }
    // Wine makes or updates its prefix with wineboot before the game itself runs.
    if (platform::isProgramRunning(processes_, "wineboot.exe")) lastBusy_ = now;
    // A program still running is enough. With started_ at 0 and wineboot last seen at 40000, the
    // state turns Started at 45000; if wineboot kept running, it would turn at 180000 regardless.
    if (now - lastBusy_ >= kQuietMs || now - started_ >= kLongestMs) state_ = State::Started;
    return state_;
}

Result<std::shared_ptr<GameStartWatch>> launchQARN(LaunchContext& c, const char* missingText) {
    Services& s = c.services;
    const auto game = GetGameFolder(s);
    if (!game) return ErrorBox("launchQARN", game.error());
    const std::string& folder = *game;
    // The exe setting is looked for in the game folder in any case, then started with the split
    // game parameters and the game folder as working folder.
    const std::string path = inFolder(folder, s.settings.getGameExe());
    // A missing game is Critical and carries the caller's text.
    if (!FileExists(path)) return programMissing(missingText, Severity::Critical);
    auto w = s.runner.startWatched(path, SplitParameters(s.settings.getGameParameters()), folder);
    if (auto r = started(path, w.result); !r) return r.error();
    // A start that succeeded but gave no program handle is a success with a null watch.
    if (!w.program) return std::shared_ptr<GameStartWatch>();
    // The watch keeps a reference to its clock, so the fallback must live as long as the program;
    // a function-local static does.
    static const platform::SteadyClock steady;
    return std::make_shared<GameStartWatch>(w.program, path, s.processes,
                                            c.clock ? *c.clock : steady);
}

Result<EditorLocation> FindEditor(Services& s) {
    const std::string editor = s.settings.getEditorExe();
    const auto game = GetGameFolder(s);
    // The game folder is required even for an absolute editor path, because it is always the
    // working folder.
    if (!game) return game.error();
    const std::string& folder = *game;
    if (fs::path(editor).is_absolute()) return EditorLocation{editor, folder};
    // The maker's editor is a Windows program in the game folder; ours sits beside the launcher.
    if (platform::isWindowsProgram(editor)) return EditorLocation{inFolder(folder, editor), folder};
    return EditorLocation{(s.paths.programFolder / editor).string(), folder};
}

EditorCheck CheckEditorPlace(const std::string& editor, const std::string& gameFolder,
                             const fs::path& programFolder) {
    // Mirrors FindEditor's three places, reporting where the editor was looked for instead of
    // starting it.
    EditorCheck check;
    // An empty editor is never reported missing and offers nothing to copy.
    if (editor.empty()) return {true, gameFolder, {}};
    const fs::path path(editor);
    if (path.is_absolute()) {
        check.where = path.parent_path().string();
        check.missing = !FileExists(editor);
        // A copy is offered only for an existing Windows editor whose folder is not the game
        // folder.
        if (!check.missing && platform::isWindowsProgram(editor) &&
            !SameFile(path.parent_path(), gameFolder))
            check.copyFrom = editor;
    } else if (platform::isWindowsProgram(editor)) {
        check.where = gameFolder;
        check.missing = !platform::resolveCaseBlind(gameFolder, editor);
    } else {
        check.where = programFolder.string();
        // A non-Windows program is looked for in the program folder by its exact name, without the
        // case-blind lookup.
        check.missing = !FileExists((programFolder / editor).string());
    }
    return check;
}

Result<std::string> CopyEditorToGameFolder(const std::string& editor,
                                           const std::string& gameFolder) {
    // Only the file name is returned, so the editor box then holds a relative Windows program
    // name, which FindEditor resolves in the game folder.
    const std::string name = fs::path(editor).filename().string();
    const auto target = platform::resolveCaseBlindForWrite(gameFolder, name);
    // No writable target in the game folder gives kPathNotFound.
    if (!target) return Fail(kPathNotFound, "Path not found: " + gameFolder);
    if (auto copied = CopyFileWhole(editor, *target); !copied) return copied.error();
    return name;
}

Result<void> ExtractEditorFiles(LaunchContext& c, const std::string& gameFolder) {
    // Each file already present in any case is skipped. A declined question skips only that file,
    // while the first failed write ends the loop and leaves the later files unoffered.
    for (const auto& file : c.editorFiles) {
        if (platform::resolveCaseBlind(gameFolder, file.name)) continue;
        if (!c.services.questions.yes({"The editor needs the '" + questionName(file.name) +
                                       "' file do you want to extract it now?"}))
            continue;
        const auto bytes = std::as_bytes(file.bytes);
        // Written atomically under the file's own name, not the lower-cased question name.
        if (auto r = platform::writeFileAtomic(fs::path(gameFolder) / file.name, bytes); !r)
            return ErrorBox("Extracting editor files",
                            Fail(platform::kErrFileAccess, r.error().text));
    }
    return {};
}

Result<void> LaunchEditor(LaunchContext& c) {
    Services& s = c.services;
    const auto editor = FindEditor(s);
    if (!editor) return ErrorBox("", editor.error());
    if (!FileExists(editor->path))
        return programMissing(
            "Can't find the editor program! Please select it in the options window.\r\n" +
            editor->path);
    // A failed extraction is queued on the reports as the error plus a warning, and the editor
    // still starts with "0" in the game folder.
    if (auto extracted = ExtractEditorFiles(c, editor->workingFolder); !extracted) {
        s.reports.add(extracted.error());
        s.reports.add(
            Message("Failed to extract the files to the right folder. Editor may not work "
                    "properly."));
    }
    return started(editor->path, s.runner.start(editor->path, {"0"}, editor->workingFolder));
}

Result<void> LaunchConvertor(LaunchContext& c) {
    return launchTool(c, c.services.settings.getConvertor(), "KV3BMStoMIS.exe");
}

Result<void> LaunchColourPicker(LaunchContext& c) {
    return launchTool(c, c.services.settings.getColourPicker(), "Tintora.EXE");
}

Result<void> OpenHelpIndex(LaunchContext& c) {
    Services& s = c.services;
    const std::string help = (s.paths.programFolder / "kolvane help.html").string();
    if (!FileExists(help))
        return Message("The help file is not installed:\r\n" + help, Severity::Information);
    return started(help, s.runner.open(help));
}

Result<void> StartUserProgram(LaunchContext& c, const std::string& path) {
    if (!FileExists(path)) return Message("File not found please change the program path.");
    const auto folder = ParentFolder(path);
    if (!folder) return ErrorBox("", folder.error());
    // Started through ExecuteFile with the open verb and the file's folder as working folder.
    return started(path, ExecuteFile(c.services.runner, "open", path, {}, *folder));
}

std::vector<UserProgram> LoadUserPrograms(const Settings& settings) {
    std::vector<UserProgram> list;
    // TOT is capped so a damaged value cannot make a huge loop. The loop includes TOT itself, so
    // TOT 2 reads entries 0 to 2 and a TOT of -1 reads none.
    const long long last = std::min(settings.getProgramsTotal(), kMaxUserPrograms);
    for (long long i = 0; i <= last; ++i) {
        UserProgram p{settings.programName(static_cast<int>(i)),
                      settings.programPath(static_cast<int>(i))};
        // "ERROR" marks a missing entry; an empty pair is how an emptied list used to be kept.
        if (p.name == "ERROR" || (p.name.empty() && p.path.empty())) continue;
        list.push_back(std::move(p));
    }
    return list;
}

platform::Result<void> SaveUserPrograms(Settings& settings, const std::vector<UserProgram>& list) {
    // All changes go through one settings edit; the lambda's result says whether every set
    // succeeded.
    return settings.edit([&](IniDocument& doc) {
        for (const auto& name : doc.sectionNames()) {
            long long number = 0;
            // Stale entries are removed before writing: saving three programs removes PROGRAM3 and
            // PROGRAM7 but keeps PROGRAM0 to PROGRAM2, which are overwritten below.
            if (isProgramSection(name, number) && number >= static_cast<long long>(list.size()))
                doc.removeSection(name);
        }
        bool ok =
            doc.set("PROGRAMS", "TOT", std::to_string(static_cast<long long>(list.size()) - 1));
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string section = "PROGRAM" + std::to_string(i);
            // `ok` comes last in the conjunction, so every set still runs after an earlier one
            // failed.
            ok = doc.set(section, "NAME", list[i].name) && doc.set(section, "PATH", list[i].path) &&
                 ok;
        }
        return ok;
    });
}

bool ProgramManager::add(const UserProgram& program) {
    // If either part is empty the list is left unchanged; the same program may be added more than
    // once.
    if (program.name.empty() || program.path.empty()) return false;
    list_.push_back(program);
    return true;
}

Result<void> ProgramManager::remove(int index) {
    // Any index outside the list, including -1 for no selection, gives the "Select program!"
    // message.
    if (index < 0 || index >= static_cast<int>(list_.size())) return Message("Select program!");
    list_.erase(list_.begin() + index);
    return {};
}

std::optional<platform::Error> ProgramManager::properties(int index) const {
    // An index out of range gives no message at all.
    if (index < 0 || index >= static_cast<int>(list_.size())) return std::nullopt;
    const auto& p = list_[static_cast<size_t>(index)];
    return Message("Program properties:\r\nName:\r\n" + p.name + "\r\nPath:\r\n" + p.path);
}

Result<void> ProgramManager::save() {
    // On failure the working copy is kept, so the user can try again or keep editing.
    if (auto r = SaveUserPrograms(s_.settings, list_); !r)
        return ErrorBox("", Fail(platform::kErrFileAccess, r.error().text));
    return {};
}

}  // namespace questral
