/*
 * Loads a style file: InitStyle copies the file to a temporary folder, opens that copy as an
 * archive, reads its assembly.txt manifest and adds each included module's code to the script
 * host. Only then does it register the System, Screen, App, Clipboard and PFF objects. FormLoad
 * later runs the scripts' Form_Load and Control_Load routines for a window. Script errors pass
 * through CheckScriptError or ShowScriptError, which share two flags: cancelled_, set when the
 * user picks Cancel, and spent_, set after a time-out or memory failure so that no further module
 * is added. During the start, NoteTime sums script time by routine so a time-out message can name
 * where the time went.
 */
#include "questral/style/ClsStyle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <algorithm>
#include <filesystem>

#include "platform/CaseBlindPath.h"
#include "platform/Cp1252.h"
#include "platform/Prompts.h"
#include "questral/core/Failures.h"
#include "questral/style/ModStyle.h"

namespace questral::style {

namespace {

// Strips spaces only, not tabs: "  a.bas " gives "a.bas", and an empty or all-space string gives
// an empty string.
std::string trimBlanks(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Archive entries are read as Windows-1252 text and converted to UTF-8 before they are parsed or
// added as code.
std::string ansiText(const archives::PffBytes& bytes) {
    return platform::cp1252ToUtf8(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

// Each line is lower-cased, then matched against keys that carry their trailing space. "Include
// A.bas" yields {Include, "a.bas"}, while a bare "include" or an unknown line yields nothing. The
// first matching key wins, and the rest of the line after the key is kept untrimmed.
std::vector<ManifestLine> ParseManifest(const std::string& text) {
    static const std::pair<const char*, ManifestLine::Kind> keys[] = {
        {"include ", ManifestLine::Include},   {"designer ", ManifestLine::Designer},
        {"sitelink ", ManifestLine::SiteLink}, {"language ", ManifestLine::Language},
        {"version ", ManifestLine::Version},
    };
    std::vector<ManifestLine> out;
    size_t start = 0;
    // The loop runs once even for empty text, giving one empty line that matches nothing. It stops
    // after the last line, with or without a final line end.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = platform::asciiLower(text.substr(start, end - start));
        for (const auto& [key, kind] : keys) {
            if (line.rfind(key, 0) == 0) {
                out.push_back({kind, line.substr(std::string_view(key).size())});
                break;
            }
        }
        if (end == text.size()) break;
        // A CR LF pair is skipped as one line end, while "a\n\rb" counts two ends and so an empty
        // line between a and b.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return out;
}

namespace {
// QTemporaryDir replaces the XXXXXX with random characters; without a session temp folder the
// system's temporary path is used.
QString copyTemplate(const StyleSession& session) {
    const std::filesystem::path& folder = session.TempFolder();
    return folder.empty() ? QDir::tempPath() + QStringLiteral("/style-XXXXXX")
                          : QString::fromStdString((folder / "style-XXXXXX").string());
}
}  // namespace

ClsStyle::ClsStyle(StyleSession& session)
    : session_(session), prompts_(session.StylePrompts()), copyDir_(copyTemplate(session)) {}
ClsStyle::~ClsStyle() = default;

ClsStyle::Outcome ClsStyle::InitStyle(const std::string& path) {
    try {
        // The host is set up before the manifest is read because IncludeModule adds code to it.
        // Boxes go through the style's prompts, each call gets a 10 s limit, and the session's
        // start-time account is shared with it.
        Script.setUi({&prompts_, true});
        Script.setTimeout(std::chrono::milliseconds(10000));
        Script.shareTime(&session_.StartScriptTime());
        fileName_ = std::filesystem::path(path).filename().string();
        // The engine reads a copy of its own: the style editor may change or delete the file.
        const QString copy = copyDir_.filePath(QStringLiteral("style.stl"));
        // An invalid temporary folder, a failed copy or an archive that will not load all end in
        // the same box and Failed.
        if (!copyDir_.isValid() || !QFile::copy(QString::fromStdString(path), copy) ||
            !PFF.LoadPff(copy.toStdString())) {
            prompts_.message("Unable to open " + path);
            return Outcome::Failed;
        }
        int32_t index = -1;
        // A missing manifest is only a warning: the style still loads, with no modules and empty
        // designer, site and version texts.
        if (PFF.PFFFileExists("assembly.txt", index) && index >= 0) {
            // ParseAssembly returns false for an empty or all-zero manifest, which ends as Failed
            // without a box. It also returns false when the user cancelled in an error box.
            if (!ReadAssembly(index)) return cancelled_ ? Outcome::Cancelled : Outcome::Failed;
        } else {
            prompts_.message("Warning assembly.txt file not found");
        }
        // The System object reads pictures and sounds through the same PFF facade the scripts are
        // given.
        pffObject_ = std::make_unique<PffFacade>(PFF);
        sSystem = std::make_unique<ClsSystem>(prompts_, Script.budget(), session_.Facades());
        sSystem->SetPff(pffObject_.get());
        Script.addObject("System", sSystem.get());
        Script.addObject("Screen", &screen_);
        Script.addObject("App", &app_);
        Script.addObject("Clipboard", &clipboard_);
        Script.addObject("PFF", pffObject_.get());
        return Outcome::Loaded;
    } catch (const std::exception& e) {
        ShowError(prompts_, "Errors loading Style file: ", e);
        return Outcome::Failed;
    }
}

bool ClsStyle::ReadAssembly(int32_t index) {
    try {
        archives::PffBytes bytes;
        // An entry that cannot be extracted, or any exception while reading, counts as an
        // unreadable manifest, so InitStyle reports Failed unless cancelled_ was set.
        if (!PFF.ExtractFile(index, bytes)) return false;
        return ParseAssembly(ansiText(bytes));
    } catch (const std::exception&) {
        return false;
    }
}

bool ClsStyle::ParseAssembly(const std::string& text) {
    // An entry of zero bytes only (a new project's manifest) is as empty as an empty one.
    if (text.find_first_not_of('\0') == std::string::npos) return false;
    for (const ManifestLine& line : ParseManifest(text)) {
        switch (line.kind) {
            case ManifestLine::Include:
                // After a module that ran out of time or memory the next would only do the same.
                if (!spent_) IncludeModule(line.value);
                break;
            case ManifestLine::Designer:
                StyleDesigner = line.value;
                break;
            case ManifestLine::SiteLink:
                StyleSiteLink = line.value;
                break;
            case ManifestLine::Language:
                Script.setLanguage(line.value);
                break;
            case ManifestLine::Version:
                StyleVersion = line.value;
                break;
        }
        // A Cancel in any box stops the manifest at once, and later lines are not read. A module
        // that merely fails to include does not stop it: IncludeModule's result is ignored and the
        // next line is read.
        if (cancelled_) return false;
    }
    return true;
}

bool ClsStyle::IncludeModule(const std::string& rawName) {
    // Module names are trimmed of surrounding spaces but keep the lower case the manifest parser
    // gave them.
    const std::string name = trimBlanks(rawName);
    int32_t index = -1;
    if (!PFF.PFFFileExists(name, index) || index < 0) {
        // A missing module is reported with error number 0, line and column 0 and "N/A" as the
        // file; a Cancel there marks the whole load as cancelled.
        if (ShowScriptError(0, "Including the file " + name + " failed!", 0, 0, "N/A", ""))
            cancelled_ = true;
        return false;
    }
    archives::PffBytes bytes;
    // A module whose entry cannot be extracted is skipped without a box.
    if (!PFF.ExtractFile(index, bytes)) return false;
    // Clearing first means the error read after addCode belongs to this module alone.
    Script.clearError();
    const bool added = Script.addCode(ansiText(bytes), name);
    // Time is counted whether or not the code was accepted, so a module that timed out still shows
    // in the time-out message.
    NoteTime("the code of the modules");
    if (!added) {
        const script::ScriptError& e = Script.error();
        // Only a time-out or running out of memory marks the style spent; after a syntax error the
        // following modules are still tried.
        if (e.number == script::kErrTimeout || e.number == script::kErrOutOfMemory) {
            spent_ = true;
            session_.NoteSpentCall();
        }
        if (ShowScriptError(e.number, Described(e), e.line, e.column, name, e.text))
            cancelled_ = true;
        Script.clearError();
        return false;
    }
    // After the code is accepted, any error the host still reports is shown under this module's
    // name.
    CheckScriptError(name);
    return true;
}

void ClsStyle::NoteTime(const std::string& what) {
    // Only script time within the start is counted; later calls leave spentOn_ unchanged.
    if (!session_.Starting()) return;
    // operator[] creates a zeroed entry for a label seen for the first time, such as "Form_Load"
    // on its first call.
    Spent& s = spentOn_[what];
    s.time += Script.lastUsed();
    ++s.calls;
}

std::string ClsStyle::Described(const script::ScriptError& e) const {
    // Other errors keep the host's description, and so do time-outs while the start's shared time
    // is not yet spent.
    if (e.number != script::kErrTimeout || !session_.StartScriptTime().spent())
        return e.description;
    // max_element keeps the first of equal times, so ties go to the label that comes first in the
    // map's alphabetical order.
    const auto most = std::max_element(
        spentOn_.begin(), spentOn_.end(),
        [](const auto& a, const auto& b) { return a.second.time < b.second.time; });
    const auto seconds = [](std::chrono::milliseconds ms) {
        // Rounds to the nearest second: 1499 ms gives "1" and 1500 ms gives "2".
        return std::to_string((ms.count() + 500) / 1000);
    };
    std::string text = "The style " + script::BoxText(fileName_) + " used the " +
                       seconds(session_.StartTime) +
                       " seconds of script time it has for the start of Kolvane";
    // Example: a 10000 ms start time with Form_Load at 7600 ms in 1 call gives "...used the 10
    // seconds..., most of them in Form_Load (8 s in 1 call); the start goes on without it." With
    // no time noted, the "most of them" part is left out.
    if (most != spentOn_.end())
        text += ", most of them in " + most->first + " (" + seconds(most->second.time) + " s in " +
                std::to_string(most->second.calls) +
                (most->second.calls == 1 ? " call)" : " calls)");
    return text + "; the start goes on without it.";
}

bool ClsStyle::ShowScriptError(int32_t number, const std::string& description, int line, int column,
                               const std::string& fileName, const std::string& code) {
    // When the box is not taken, the error passes unshown and counts as OK, not as Cancel.
    if (!session_.TakeScriptErrorBox()) return false;  // the start has shown its one box
    const std::string text =
        "Style Script Error:\r\nFile Name: " + script::BoxText(fileName) +
        "\r\nLine: " + std::to_string(line) + "\r\nColum: " + std::to_string(column) +
        "\r\nError Number: " + std::to_string(number) +
        "\r\nDescription: " + script::BoxText(description) + "\r\nCode: " + script::BoxText(code) +
        "\r\n\r\nClick OK to continue, Cancel to unload style file.";
    const platform::Answer answer =
        prompts_.message(text, platform::Buttons::OkCancel, platform::Icon::Exclamation);
    // Only Cancel turns the style off for the session and reports true; OK continues.
    if (answer != platform::Answer::Cancel) return false;
    session_.UseStyle = false;
    return true;
}

bool ClsStyle::CheckScriptError(const std::string& fileName) {
    const script::ScriptError& e = Script.error();
    // The time limit and the style's memory budget stay spent for the rest of the window.
    const bool spent = e.number == script::kErrTimeout || e.number == script::kErrOutOfMemory;
    if (spent) session_.NoteSpentCall();
    // A routine's error names the module it is in.
    if (spent) spent_ = true;
    // An error number of 0 means no error and shows no box. With no file name given, the error's
    // own file is shown.
    const bool cancelled =
        e.number != 0 && ShowScriptError(e.number, Described(e), e.line, e.column,
                                         fileName.empty() ? e.file : fileName, e.text);
    if (cancelled) cancelled_ = true;
    // The error is cleared so the next call starts without it.
    Script.clearError();
    // Callers stop on false; FormLoad skips the window's remaining routines.
    return !spent && !cancelled;
}

// A window without a facade gets no routines run. The form facade is Form_Load's only argument and
// Control_Load's second.
void ClsStyle::FormLoad(QWidget* window) {
    ScriptFacades& facades = session_.Facades();
    ControlFacade* form = facades.facadeFor(window);
    if (!form) return;
    const QVariant formArg = QVariant::fromValue<QObject*>(form);
    Script.clearError();
    // After a time-out, running out of memory or a Cancel the window's remaining calls are
    // skipped: a style that loops in Control_Load would otherwise hold the launcher for its time
    // limit once per control.
    Script.run("Form_Load", {formArg});
    NoteTime("Form_Load");
    if (!CheckScriptError("")) return;
    // The control list is taken after Form_Load has run, in FormControls' parent-before-child
    // order, and each control's facade is passed first.
    for (QObject* control : FormControls(window)) {
        Script.run("Control_Load",
                   {QVariant::fromValue<QObject*>(facades.facadeFor(control)), formArg});
        NoteTime("Control_Load");
        if (!CheckScriptError("")) return;
    }
}

}  // namespace questral::style
