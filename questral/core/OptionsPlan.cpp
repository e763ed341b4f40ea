/*
 * Turns the options window into a save. LoadOptionsState reads what the settings and the system
 * hold now, PlanOptionsSave compares that stored state with the shown one, and CarryOutOptionsPlan
 * writes the plan and returns one message per failure, empty when all went well. The plan carries
 * every shown value for the settings, but only the differences for file associations, the URL
 * protocol and clearing the default launcher, so an untouched checkbox changes nothing in the
 * system.
 */
#include "OptionsPlan.h"

namespace questral {
namespace {

using platform::FileType;

// Strips every trailing "/" or "\", so "C:\Games\\/" becomes "C:\Games".
std::string withoutTrailingSeparator(std::string folder) {
    // "/" stays: an empty text would read as "no game folder".
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}

// One fixed message per file type; a value outside the three listed types gets "".
const char* failedAssociate(FileType t) {
    switch (t) {
        case FileType::Bms:
            return "Failed to associate *.bms files to this program.";
        case FileType::Lst:
            return "Failed to associate *.lst files to this program.";
        case FileType::Stl:
            return "Failed to associate  *.stl files to this program.";
    }
    return "";
}

std::string failedRemove(FileType t) {
    return std::string("Failed to remove *") + platform::extensionOf(t) +
           " files association with this program.";
}

}  // namespace

OptionsPlan PlanOptionsSave(const OptionsState& stored, const OptionsState& shown) {
    OptionsPlan plan;
    plan.values = shown;
    plan.values.gameFolder = withoutTrailingSeparator(shown.gameFolder);
    // An empty style is saved as "{none}", while styleChanged below compares the shown text as it
    // was typed.
    if (plan.values.style.empty()) plan.values.style = "{none}";
    plan.styleChanged = shown.style != stored.style;
    // Member pointers let one loop handle the three checkboxes: turned on gives an association,
    // turned off a removal, unchanged nothing.
    const std::pair<FileType, bool OptionsState::*> types[] = {{FileType::Bms, &OptionsState::bms},
                                                               {FileType::Lst, &OptionsState::lst},
                                                               {FileType::Stl, &OptionsState::stl}};
    for (const auto& [type, member] : types) {
        if (shown.*member && !(stored.*member)) plan.associate.push_back(type);
        if (!(shown.*member) && stored.*member) plan.removeAssociation.push_back(type);
    }
    plan.registerProtocol = shown.protocol && !stored.protocol;
    plan.unregisterProtocol = !shown.protocol && stored.protocol;
    // Set whenever the box is checked, even when this launcher already was the default, so the
    // values are written again.
    plan.setDefaultLauncher = shown.defaultLauncher;
    // Values that name another copy of the launcher are that copy's: only ours are cleared.
    plan.clearDefaultLauncher = !shown.defaultLauncher && stored.defaultLauncher;
    return plan;
}

OptionsState LoadOptionsState(Settings& settings, platform::SystemIntegration& sys,
                              const std::string& programFolder, const std::string& programName,
                              const std::string& gameFolder) {
    OptionsState s;
    s.gameFolder = gameFolder;
    s.game = settings.getGameExe();
    s.windowsRunner = settings.getWindowsRunner();
    s.editor = settings.getEditorExe();
    s.parameters = settings.getGameParameters();
    s.mapFolder = settings.text("launcher", "PATH", gameFolder);
    s.pack = settings.getPackProgram();
    s.playing = settings.getPlayingProgram();
    s.colour = settings.getColourPicker();
    s.convertor = settings.getConvertor();
    s.style = settings.getStyle();
    s.runAfterPack = settings.getShellPack();
    s.runAfterPlaying = settings.getShellImPlaying();
    s.bms = sys.isAssociated(FileType::Bms);
    s.lst = sys.isAssociated(FileType::Lst);
    s.stl = sys.isAssociated(FileType::Stl);
    std::string current;
    s.protocol = sys.isUrlProtocolRegistered(current);
    // Counts as the default launcher only when both stored values match this program's folder and
    // its file name.
    s.defaultLauncher = sys.userValue("Kolvane", "DEFAULT", "APP") == programFolder &&
                        sys.userValue("Kolvane", "DEFAULT", "EXE") == programName;
    return s;
}

std::vector<std::string> CarryOutOptionsPlan(const OptionsPlan& plan, Settings& settings,
                                             platform::SystemIntegration& sys,
                                             const std::string& programFolder,
                                             const std::string& programName) {
    std::vector<std::string> failures;
    const OptionsState& v = plan.values;
    bool written = true;
    // Every setter in the list is called before any result is looked at, so one failed write never
    // stops the others; `written` only records whether all succeeded.
    for (auto r : {settings.setColourPicker(v.colour), settings.setConvertor(v.convertor),
                   settings.setGameFolderSetting(v.gameFolder), settings.setGameExe(v.game),
                   settings.setEditorExe(v.editor), settings.setShellPack(v.runAfterPack),
                   settings.setShellImPlaying(v.runAfterPlaying), settings.setPackProgram(v.pack),
                   settings.setPlayingProgram(v.playing), settings.setGameParameters(v.parameters),
                   settings.setMapFolder(v.mapFolder), settings.setWindowsRunner(v.windowsRunner)})
        written = written && r.ok();
    // The call comes before `&& written` so the style is still saved after an earlier failure.
    if (plan.styleChanged) written = settings.setStyle(v.style).ok() && written;
    // All failed writes give this one message, naming the settings file.
    if (!written)
        failures.push_back("The settings could not be saved: " + settings.file().string());
    for (FileType t : plan.associate)
        if (!sys.associate(t)) failures.push_back(failedAssociate(t));
    for (FileType t : plan.removeAssociation)
        if (!sys.removeAssociation(t)) failures.push_back(failedRemove(t));
    if (plan.registerProtocol && !sys.registerUrlProtocol())
        failures.push_back("Failed to register the kolvane:// protocol.");
    if (plan.unregisterProtocol) sys.unregisterUrlProtocol();
    if (plan.setDefaultLauncher) {
        // The EXE value is not tried once APP fails; either way the user gets one message.
        if (!sys.setUserValue("Kolvane", "DEFAULT", "APP", programFolder) ||
            !sys.setUserValue("Kolvane", "DEFAULT", "EXE", programName))
            failures.push_back("Failed to make this launcher the default launcher.");
    } else if (plan.clearDefaultLauncher) {
        // Both values go only when the stored state said this launcher was the default.
        sys.removeUserValue("Kolvane", "DEFAULT", "APP");
        sys.removeUserValue("Kolvane", "DEFAULT", "EXE");
    }
    return failures;
}

}  // namespace questral
