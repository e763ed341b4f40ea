#pragma once
// One loaded style: its archive (a private copy of the style file), its script host with the
// modules the manifest includes, the texts of the manifest and the objects the scripts see.

#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "questral/archives/ClsPFF.h"
#include "questral/script/ScriptHost.h"
#include "questral/style/ClsSystem.h"
#include "questral/style/Facades.h"

class QWidget;

namespace platform {
class Prompts;
}

namespace questral::style {

struct ManifestLine {
    enum Kind { Include, Designer, SiteLink, Language, Version } kind;
    std::string value;  // lower case, as the manifest's lines are matched
};

// The lines of `assembly.txt` that act, in file order. Lines end at CR LF, LF or CR.
std::vector<ManifestLine> ParseManifest(const std::string& text);

class StyleSession;

class ClsStyle {
public:
    // The session's boxes show the style's errors; a Cancel there turns its styling off.
    explicit ClsStyle(StyleSession& session);
    ~ClsStyle();

    std::string StyleDesigner;
    std::string StyleSiteLink;
    std::string StyleVersion;
    script::ScriptHost Script;
    std::unique_ptr<ClsSystem> sSystem;
    archives::ClsPFF PFF;

    enum class Outcome { Loaded, Failed, Cancelled };
    // Opens the style and runs its manifest; Loaded when the style is ready to be used.
    Outcome InitStyle(const std::string& path);
    // Runs Form_Load for the window and Control_Load for each of its controls.
    void FormLoad(QWidget* window);

private:
    bool ReadAssembly(int32_t index);
    bool ParseAssembly(const std::string& text);
    bool IncludeModule(const std::string& name);
    // True when the user chose Cancel.
    bool ShowScriptError(int32_t number, const std::string& description, int line, int column,
                         const std::string& fileName, const std::string& code);
    // False when the user chose Cancel or the call ran out of time or memory.
    bool CheckScriptError(const std::string& fileName);
    // The error's description; for a call that ran out of the start's time, what the style spent
    // it on.
    std::string Described(const script::ScriptError& e) const;
    // Counts the script time of the call just made towards `what` (in the start).
    void NoteTime(const std::string& what);

    StyleSession& session_;
    platform::Prompts& prompts_;
    QTemporaryDir copyDir_;
    std::unique_ptr<PffFacade> pffObject_;
    ScreenFacade screen_;
    AppFacade app_;
    ClipboardFacade clipboard_;
    bool cancelled_ = false;
    bool spent_ = false;  // a call ran out of time or memory: no further module is included
    std::string fileName_;
    struct Spent {
        std::chrono::milliseconds time{0};
        int calls = 0;
    };
    std::map<std::string, Spent> spentOn_;  // script time in the start, by routine
};

}  // namespace questral::style
