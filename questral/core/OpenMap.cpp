#include "OpenMap.h"

#include <fstream>
#include <system_error>

#include "platform/CaseBlindPath.h"
#include "questral/core/FileNames.h"
#include "questral/core/Files.h"
#include "questral/core/GameFolder.h"
#include "questral/core/Texts.h"

namespace questral {
namespace fs = std::filesystem;

namespace {

using platform::Icon;
using platform::Result;
using platform::Severity;

// The download of a web address that was no zip keeps this name in the temporary folder.
constexpr const char* kDownloadName = "tempmap.bms";

bool isZipFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char b[4] = {};
    in.read(b, 4);
    return in.gcount() == 4 && b[0] == 'P' && b[1] == 'K' &&
           ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6));
}

// A task given no path says `text` and sends the user to the path box.
Result<void> needPath(const std::string& path, const char* text) {
    if (!path.empty()) return {};
    return platform::Error{kNeedPath, text, kAppTitle, Severity::Note};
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
    : c_(context), windows_(windows), launch_{context.services} {}

Result<void> OpenMapLogic::slotReady(OpenMapSlot choice, std::string& txtrename) {
    if (IsValidSlotName(ChooseSlot(choice, txtrename), std::string::npos)) return {};
    return Message(
        "Choose the mission slot first: capture the flag, deathmatch, or a name of 1 to 16 "
        "characters without \"/\", \"\\\" or \"..\".",
        Severity::Warning);
}

Result<PutInEnd> OpenMapLogic::putIn(const std::string& path, OpenMapSlot choice,
                                     std::string& txtrename, int mode, const FetchedMap& fetched) {
    if (path.empty()) return PutInEnd::Cancelled;
    // The slot is checked before anything is fetched: an empty or unusable name would only be
    // refused after a download or a zip choice.
    if (auto ready = slotReady(choice, txtrename); !ready) return ready.error();
    const std::string slot = ChooseSlot(choice, txtrename);
    const auto local = GetLocalMapFile(c_, path, fetched);
    if (!local) return local.error();
    if (local->empty()) return PutInEnd::Cancelled;
    if (isZipFile(*local))
        return Message(
            "Only a map (*.bms) goes into the game, never a whole zip file. Answer \"Yes\" when "
            "asked about the maps inside the zip and choose one of them.",
            Severity::Warning);
    // A download is named by the address the user gave, never by its temporary file.
    if (IsURL(path) && !IsMapFile(*local))
        return ErrorBox("", NotAMap(path, "it cannot be put into the game"));
    std::string cut = slot;
    return PutMapIn(c_, *local, cut, mode, true);
}

Result<PutInEnd> OpenMapLogic::playThisMap(const std::string& path, OpenMapSlot choice,
                                           std::string& txtrename, const FetchedMap& fetched) {
    return putIn(path, choice, txtrename,
                 IsGameRunning(c_.services) ? kPutLooseOnly : kPutIntoArchive, fetched);
}

Result<std::shared_ptr<GameStartWatch>> OpenMapLogic::launchGame() {
    return launchQARN(
        launch_,
        "Game file 'qarndem.exe' not found! Please select your game folder in the options "
        "window!");
}

Result<void> OpenMapLogic::showMapInfo(const std::string& path, const FetchedMap& fetched) {
    if (auto given = needPath(path, "Enter Path!"); !given) return given;
    const auto local = GetLocalMapFile(c_, path, fetched);
    if (!local) return local.error();
    if (FileExists(*local)) return windows_.open("frmmapinfo", *local);
    return {};
}

namespace {

// The map a task works on as a file in the map folder: copied there (asking before a file of
// that name is replaced) unless it already is one. "" when the user did not want it replaced.
Result<std::string> copyIntoMapFolder(Services& s, const std::string& path,
                                      const std::string& local, const FetchedMap& fetched,
                                      const std::string& question) {
    const bool map = IsMapFile(local);
    if (!map && !isZipFile(local))
        return Message(
            "The file " + local + " is neither a map nor a zip of maps; it was not copied.",
            Severity::Warning);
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
        return ErrorBox("", Fail(kPathNotFound, "The map folder \"" + folder +
                                                    "\" does not exist. Choose it in the main "
                                                    "window first."));
    const fs::path target = fs::path(folder) / name;
    if (SameFile(local, target)) return target.string();
    if (FileExists(target.string()) &&
        !s.questions.yes({ReplaceParams(question, {target.string()})}))
        return std::string();
    if (auto copied = CopyFileWhole(local, target); !copied) return ErrorBox("", copied.error());
    return target.string();
}

}  // namespace

Result<std::string> AutoHostMapFile(PutInContext& c, const std::string& path,
                                    const FetchedMap& fetched) {
    std::string target;
    if (FileExists(path) && GetMapFileKind(nullptr, path) == 1) {
        target = path;
    } else {
        const auto local = GetLocalMapFile(c, path, fetched);
        if (!local) return local.error();
        if (local->empty()) return std::string();  // cancelled
        if (!IsMapFile(*local))
            return Message("Only maps (*.bms) go into the auto host list; " + path +
                               " gave no map. For a zip, answer \"Yes\" and choose one of its "
                               "maps.",
                           Severity::Warning);
        const auto copied =
            copyIntoMapFolder(c.services, path, *local, fetched,
                              "Warning: the file %1 already exists overwrite the file?");
        if (!copied || copied->empty()) return copied;
        target = *copied;
    }
    if (!IsMapFile(target))
        return Message(
            "The file " + target + " is not a map; it was not added to the auto host list.",
            Severity::Warning);
    return target;
}

Result<void> OpenMapLogic::addAutoHost(const std::string& path, const FetchedMap& fetched) {
    if (auto given = needPath(path, "Enter path!"); !given) return given;
    const auto target = AutoHostMapFile(c_, path, fetched);
    if (!target) return target.error();
    if (target->empty()) return {};
    return windows_.open("frmputlist", *target);
}

Result<void> OpenMapLogic::saveMapAs(const std::string& path) {
    const auto go = confirmSaveMapAs(path);
    if (!go) return go.error();
    if (*go) return saveMapAs(path, FetchedMap());
    return {};
}

Result<bool> OpenMapLogic::confirmSaveMapAs(const std::string& path) {
    if (auto given = needPath(path, "Enter path!"); !given) return given.error();
    return c_.services.questions.yes(
        {"This will download or copy the map to the default map folder continue?"});
}

Result<void> OpenMapLogic::saveMapAs(const std::string& path, const FetchedMap& fetched) {
    const auto local = GetLocalMapFile(c_, path, fetched);
    if (!local) return local.error();
    if (!FileExists(*local)) return {};
    const auto copied = copyIntoMapFolder(
        c_.services, path, *local, fetched,
        "The file %1 already exists in the map folder. Do you want to replace it?");
    if (!copied) return copied.error();
    return {};
}

Result<void> OpenMapLogic::uploadMap(const std::string& path) {
    if (IsURL(path)) return Message("You can't upload a map that's already on the internet");
    if (GetMapFileKind(nullptr, path) != 2)
        return Message(
            "You need to zip your map first before you can upload it.\r\nDownload Winzip or use "
            "the Windows XP utility to zip it.");
    // A bare name has no folder to show the uploader.
    if (auto folder = ParentFolder(path); !folder) return ErrorBox("", folder.error());
    return windows_.open("frmcenter", path);
}

Result<void> OpenMapLogic::openKolvane() { return windows_.open("frmain"); }

Result<void> OpenMapLogic::previewClicked(const std::string& path, const std::string& picture) {
    if (!picture.empty()) return windows_.open("frmLargeprev", picture);
    if (FileExists(path) || IsURL(path)) return windows_.open("frmpicture", path);
    return {};
}

}  // namespace questral
