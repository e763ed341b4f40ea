#include "OpenMap.h"

#include <fstream>
#include <system_error>

namespace questral {
namespace fs = std::filesystem;

namespace {

using platform::Buttons;
using platform::Icon;

// The download of a web address that was no zip keeps this name in the temporary folder.
constexpr const char* kDownloadName = "tempmap.bms";

bool isZipFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char b[4] = {};
    in.read(b, 4);
    return in.gcount() == 4 && b[0] == 'P' && b[1] == 'K' &&
           ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6));
}

void say(Services& s, const std::string& text, Icon icon = Icon::None) {
    s.prompts.message(text, Buttons::Ok, icon, kAppTitle);
}

}  // namespace

std::string ChooseSlot(OpenMapSlot choice, std::string& txtrename) {
    switch (choice) {
        case OpenMapSlot::CaptureTheFlag:
            return txtrename = kSlotCaptureTheFlag;
        case OpenMapSlot::Deathmatch:
            return txtrename = kSlotDeathmatch;
        case OpenMapSlot::Rename:
            return txtrename;
        case OpenMapSlot::None:
            break;
    }
    return {};
}

OpenMapLogic::OpenMapLogic(PutInContext& context, WindowRegistry& windows)
    : c_(context), windows_(windows), launch_{context.services, [this] {
                                                  windows_.show("frmoptions", c_.services.prompts);
                                              }} {}

bool OpenMapLogic::slotReady(OpenMapSlot choice, std::string& txtrename) {
    if (IsValidSlotName(ChooseSlot(choice, txtrename), std::string::npos)) return true;
    say(c_.services,
        "Choose the mission slot first: capture the flag, deathmatch, or a name of 1 to 16 "
        "characters without \"/\", \"\\\" or \"..\".",
        Icon::Exclamation);
    return false;
}

void OpenMapLogic::putIn(const std::string& path, OpenMapSlot choice, std::string& txtrename,
                         int mode, const FetchedMap& fetched) {
    Services& s = c_.services;
    try {
        if (path.empty()) return;
        // The slot is checked before anything is fetched: an empty or unusable name would only
        // be refused after a download or a zip choice.
        if (!slotReady(choice, txtrename)) return;
        const std::string slot = ChooseSlot(choice, txtrename);
        const std::string local = GetLocalMapFile(c_, path, fetched);
        if (local.empty()) return;
        if (isZipFile(local)) {
            say(s,
                "Only a map (*.bms) goes into the game, never a whole zip file. Answer \"Yes\" "
                "when asked about the maps inside the zip and choose one of them.",
                Icon::Exclamation);
            return;
        }
        // A download is named by the address the user gave, never by its temporary file.
        if (IsURL(path) && !IsMapFile(local)) throw NotAMap(path, "it cannot be put into the game");
        std::string cut = slot;
        bool told = false;
        const bool ok = PutMapIn(c_, local, cut, mode, true, &told);
        if (!told) say(s, ok ? "Successfully packed map" : "Failed to pack map");
    } catch (const std::exception& e) {
        ShowError(s.prompts, "", e);
    }
}

void OpenMapLogic::playThisMap(const std::string& path, OpenMapSlot choice, std::string& txtrename,
                               const FetchedMap& fetched) {
    putIn(path, choice, txtrename, IsGameRunning(c_.services) ? kPutLooseOnly : kPutIntoArchive,
          fetched);
}

std::shared_ptr<GameStartWatch> OpenMapLogic::launchGame() {
    return launchQARN(
        launch_,
        "Game file 'qarndem.exe' not found! Please select your game folder in the options "
        "window!");
}

bool OpenMapLogic::needPath(const std::string& path, const char* text) {
    if (!path.empty()) return false;
    say(c_.services, text);
    return true;
}

TaskEnd OpenMapLogic::showMapInfo(const std::string& path, const FetchedMap& fetched) {
    if (needPath(path, "Enter Path!")) return TaskEnd::NeedPath;
    try {
        const std::string local = GetLocalMapFile(c_, path, fetched);
        if (FileExists(local)) windows_.show("frmmapinfo", c_.services.prompts, local);
    } catch (const std::exception& e) {
        ShowError(c_.services.prompts, "", e);
    }
    return TaskEnd::Done;
}

std::string OpenMapLogic::copyIntoMapFolder(const std::string& path, const std::string& local,
                                            const FetchedMap& fetched,
                                            const std::string& question) {
    Services& s = c_.services;
    const bool map = IsMapFile(local);
    if (!map && !isZipFile(local)) {
        say(s, "The file " + local + " is neither a map nor a zip of maps; it was not copied.",
            Icon::Exclamation);
        return {};
    }
    std::string name = GetFileName(nullptr, local, true);
    if (IsURL(path) && name == kDownloadName) {
        // A map fetched from the web keeps the name it has there, not the download's.
        const std::string ext = map ? "bms" : "zip";
        // A window's fetch brought the server's name along: it is not asked again.
        name = platform::safeBaseName(!fetched.serverName.empty() ? fetched.serverName
                                      : !fetched.file.empty()     ? GetFileName(nullptr, path, true)
                                                              : GetFileName(&s.net, path, false));
        if (name.empty()) name = "map";
        if (platform::asciiLower(GetFileExtension(name)) != ext) name += "." + ext;
    }
    const std::string folder = GetMapFolder(s);
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        throw Failure(kPathNotFound, "The map folder \"" + folder +
                                         "\" does not exist. Choose it in the main "
                                         "window first.");
    const fs::path target = fs::path(folder) / name;
    if (SameFile(local, target)) return target.string();
    if (FileExists(target.string()) &&
        !s.prompts.question(ReplaceParams(question, {target.string()}), kAppTitle))
        return {};
    CopyFileWhole(local, target);
    return target.string();
}

TaskEnd OpenMapLogic::addAutoHost(const std::string& path, const FetchedMap& fetched) {
    if (needPath(path, "Enter path!")) return TaskEnd::NeedPath;
    Services& s = c_.services;
    try {
        std::string target;
        if (FileExists(path) && GetMapFileKind(nullptr, path) == 1) {
            target = path;
        } else {
            const std::string local = GetLocalMapFile(c_, path, fetched);
            if (local.empty()) return TaskEnd::Done;  // the failure has been said
            if (!IsMapFile(local)) {
                say(s,
                    "Only maps (*.bms) go into the auto host list; " + path +
                        " gave no map. For a zip, answer \"Yes\" and choose one of its maps.",
                    Icon::Exclamation);
                return TaskEnd::Done;
            }
            target = copyIntoMapFolder(path, local, fetched,
                                       "Warning: the file %1 already exists overwrite the file?");
            if (target.empty()) return TaskEnd::Done;
        }
        if (!IsMapFile(target)) {
            say(s, "The file " + target + " is not a map; it was not added to the auto host list.",
                Icon::Exclamation);
            return TaskEnd::Done;
        }
        windows_.show("frmputlist", s.prompts, target);
    } catch (const std::exception& e) {
        ShowError(s.prompts, "", e);
    }
    return TaskEnd::Done;
}

TaskEnd OpenMapLogic::saveMapAs(const std::string& path) {
    TaskEnd end = TaskEnd::Done;
    if (confirmSaveMapAs(path, end)) saveMapAs(path, FetchedMap());
    return end;
}

bool OpenMapLogic::confirmSaveMapAs(const std::string& path, TaskEnd& end) {
    end = TaskEnd::Done;
    if (needPath(path, "Enter path!")) {
        end = TaskEnd::NeedPath;
        return false;
    }
    return c_.services.prompts.question(
        "This will download or copy the map to the default map folder continue?", kAppTitle);
}

void OpenMapLogic::saveMapAs(const std::string& path, const FetchedMap& fetched) {
    Services& s = c_.services;
    try {
        const std::string local = GetLocalMapFile(c_, path, fetched);
        if (!FileExists(local)) return;
        copyIntoMapFolder(
            path, local, fetched,
            "The file %1 already exists in the map folder. Do you want to replace it?");
    } catch (const std::exception& e) {
        ShowError(s.prompts, "", e);
    }
}

void OpenMapLogic::uploadMap(const std::string& path) {
    Services& s = c_.services;
    try {
        if (IsURL(path)) {
            say(s, "You can't upload a map that's already on the internet");
            return;
        }
        if (GetMapFileKind(nullptr, path) != 2) {
            say(s,
                "You need to zip your map first before you can upload it.\r\nDownload Winzip or "
                "use the Windows XP utility to zip it.");
            return;
        }
        ParentFolder(path);  // a bare name has no folder to show the uploader
        windows_.show("frmcenter", s.prompts, path);
    } catch (const std::exception& e) {
        ShowError(s.prompts, "", e);
    }
}

void OpenMapLogic::openKolvane() { windows_.show("frmain", c_.services.prompts); }

void OpenMapLogic::previewClicked(const std::string& path, const std::string& picture) {
    Services& s = c_.services;
    if (!picture.empty()) {
        windows_.show("frmLargeprev", s.prompts, picture);
    } else if (FileExists(path) || IsURL(path)) {
        windows_.show("frmpicture", s.prompts, path);
    }
}

}  // namespace questral
