#include "OpenMap.h"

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

// A pipe's path typed in is no zip, said at once instead of a window that waits for a writer.
bool isZipFile(const std::string& path) {
    const auto b = ReadFileStart(path, 4);
    return b && b->size() == 4 && (*b)[0] == 'P' && (*b)[1] == 'K' &&
           (((*b)[2] == 3 && (*b)[3] == 4) || ((*b)[2] == 5 && (*b)[3] == 6));
}

// The questions before a map of the same name in the map folder is replaced.
constexpr const char* kAddMapReplace = "Warning: the file %1 already exists overwrite the file?";
constexpr const char* kSaveMapReplace =
    "The file %1 already exists in the map folder. Do you want to replace it?";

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

Road OpenMapLogic::putIn(std::shared_ptr<PutInTurn> turn, const std::string& path,
                         OpenMapSlot choice, std::string& txtrename, int mode,
                         const FetchedMap& fetched) {
    Road road;
    if (path.empty()) {
        turn->ended = PutInEnd::Cancelled;
        return road;
    }
    // The slot is checked before anything is fetched: an empty or unusable name would only be
    // refused after a download or a zip choice.
    if (auto ready = slotReady(choice, txtrename); !ready) {
        turn->ended = ready.error();
        return road;
    }
    turn->way->slot = ChooseSlot(choice, txtrename);
    turn->way->mode = mode;
    road.then(GetLocalMapFile(c_, path, fetched, turn->map));
    road.ask([turn, path] {
        const auto& local = turn->map->file;
        if (!local)
            turn->ended = local.error();
        else if (local->empty())
            turn->ended = PutInEnd::Cancelled;
        else if (isZipFile(*local))
            turn->ended = Message(
                "Only a map (*.bms) goes into the game, never a whole zip file. Answer \"Yes\" "
                "when asked about the maps inside the zip and choose one of them.",
                Severity::Warning);
        // A download is named by the address the user gave, never by its temporary file.
        else if (IsURL(path) && !IsMapFile(*local))
            turn->ended = ErrorBox("", NotAMap(path, "it cannot be put into the game"));
        else
            turn->way->mapFile = *local;
        return turn->ended ? Step::End : Step::Next;
    });
    return road.then(PutMapIn(c_, turn->way));
}

Road OpenMapLogic::playThisMap(std::shared_ptr<PutInTurn> turn, const std::string& path,
                               OpenMapSlot choice, std::string& txtrename,
                               const FetchedMap& fetched) {
    return putIn(std::move(turn), path, choice, txtrename,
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
    auto map = std::make_shared<MapTake>();
    GetLocalMapFile(c_, path, fetched, map).walk();
    return openMapInfo(*map);
}

Result<void> OpenMapLogic::openMapInfo(const MapTake& map) {
    if (!map.file) return map.file.error();
    if (FileExists(*map.file)) return windows_.open("frmmapinfo", *map.file);
    return {};
}

namespace {

// Where a task's map goes in the map folder, and whether it is to be copied there (asking
// before a file of that name is replaced): no copy when it already is that file, and "" when the
// user did not want it replaced. `seen` is what stood there when asked.
struct MapFolderPlace {
    std::string target;
    bool copy = false;
    platform::SeenTarget seen;
};
Result<MapFolderPlace> mapFolderTarget(Services& s, const std::string& path,
                                       const std::string& local, const FetchedMap& fetched,
                                       const std::string& question) {
    const bool map = IsMapFile(local);
    if (!map && !isZipFile(local))
        return Message(
            "The file " + local + " is neither a map nor a zip of maps; it was not copied.",
            Severity::Warning);
    std::string name = GetFileName(nullptr, local, true);
    if (IsURL(path) && name == kDownloadedMapName) {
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
    if (SameFile(local, target)) return MapFolderPlace{target.string(), false, {}};
    const platform::SeenTarget seen = platform::seeTarget(target);
    if (seen.exists && !s.questions.yes({ReplaceParams(question, {target.string()})}))
        return MapFolderPlace{};
    return MapFolderPlace{target.string(), true, seen};
}

// The asking half of a copy into the map folder: the road goes on when there is a file to copy
// there or one there already.
Step placeInMapFolder(Services& s, MapFolderCopy& copy, const std::string& path,
                      const FetchedMap& fetched, const std::string& question) {
    const auto place = mapFolderTarget(s, path, *copy.map->file, fetched, question);
    if (!place) {
        copy.target = place.error();
        return Step::End;
    }
    copy.target = place->target;
    copy.copyFrom = place->copy ? *copy.map->file : std::string();
    copy.seen = place->seen;
    return place->target.empty() ? Step::End : Step::Next;
}

// The file step of a copy into the map folder. A file that took the name while the map was
// being copied (another road's map of that name) is never replaced unasked: the first time, the
// road asks again; the second, it says so.
Step copyToMapFolder(MapFolderCopy& copy) {
    if (copy.copyFrom.empty()) return Step::Next;
    const auto copied = CopyFileWhole(copy.copyFrom, *copy.target, copy.seen);
    copy.takenMeanwhile =
        !copied && copied.error().code == platform::kErrFileAlreadyExists && !copy.askedAgain;
    if (copied || copy.takenMeanwhile) return Step::Next;
    copy.target =
        copied.error().code == platform::kErrFileAlreadyExists
            ? Message(copied.error().text + "; the map was not copied.", Severity::Warning)
            : ErrorBox("", copied.error());
    return Step::End;
}

// The copy into the map folder after the asking step that placed it: the copy on a file step
// and, when another file took the name meanwhile, the question afresh and the copy once more.
Road copyIntoMapFolder(Services& s, std::shared_ptr<MapFolderCopy> copy, const std::string& path,
                       const FetchedMap& fetched, const std::string& question) {
    Road road;
    road.work([copy] { return copyToMapFolder(*copy); });
    road.ask([&s, copy, path, fetched, question] {
        if (!copy->takenMeanwhile) return Step::Next;
        copy->askedAgain = true;
        return placeInMapFolder(s, *copy, path, fetched, question);
    });
    road.work([copy] { return copyToMapFolder(*copy); }, [copy] { return copy->takenMeanwhile; });
    return road;
}

}  // namespace

Road AutoHostMapFile(PutInContext& c, std::string path, FetchedMap fetched,
                     std::shared_ptr<MapFolderCopy> add) {
    Road road;
    // A map file stands as it is.
    road.ask([add, path] {
        add->asIs = add->map->settled =
            FileExists(path) && GetMapFileKind(nullptr, path) == MapFileKind::Map;
        if (add->asIs) add->target = path;
        return Step::Next;
    });
    road.then(GetLocalMapFile(c, path, fetched, add->map));
    road.ask([&c, add, path, fetched] {
        if (add->asIs) return Step::Next;
        const auto& local = add->map->file;
        if (!local || local->empty()) {
            add->target = local;  // a failure, or cancelled
            return Step::End;
        }
        if (!IsMapFile(*local)) {
            add->target = Message("Only maps (*.bms) go into the auto host list; " + path +
                                      " gave no map. For a zip, answer \"Yes\" and choose one of "
                                      "its maps.",
                                  Severity::Warning);
            return Step::End;
        }
        return placeInMapFolder(c.services, *add, path, fetched, kAddMapReplace);
    });
    road.then(copyIntoMapFolder(c.services, add, path, fetched, kAddMapReplace));
    road.work([add] {
        if (IsMapFile(*add->target)) return Step::Next;
        add->target = Message(
            "The file " + *add->target + " is not a map; it was not added to the auto host list.",
            Severity::Warning);
        return Step::End;
    });
    return road;
}

Result<void> OpenMapLogic::addAutoHost(const std::string& path, const FetchedMap& fetched) {
    if (auto given = needPath(path, "Enter path!"); !given) return given;
    auto add = std::make_shared<MapFolderCopy>();
    AutoHostMapFile(c_, path, fetched, add).walk();
    return openAutoHost(*add);
}

Result<void> OpenMapLogic::openAutoHost(const MapFolderCopy& add) {
    if (!add.target) return add.target.error();
    if (add.target->empty()) return {};
    return windows_.open("frmputlist", *add.target);
}

Result<void> OpenMapLogic::saveMapAs(const std::string& path) {
    const auto go = confirmSaveMapAs(path);
    if (!go) return go.error();
    if (!*go) return {};
    auto copy = std::make_shared<MapFolderCopy>();
    saveMapAs(copy, path, FetchedMap()).walk();
    if (!copy->target) return copy->target.error();
    return {};
}

Result<bool> OpenMapLogic::confirmSaveMapAs(const std::string& path) {
    if (auto given = needPath(path, "Enter path!"); !given) return given.error();
    return c_.services.questions.yes(
        {"This will download or copy the map to the default map folder continue?"});
}

Road OpenMapLogic::saveMapAs(std::shared_ptr<MapFolderCopy> copy, const std::string& path,
                             const FetchedMap& fetched) {
    Road road = GetLocalMapFile(c_, path, fetched, copy->map);
    road.ask([this, copy, path, fetched] {
        const auto& local = copy->map->file;
        if (!local) copy->target = local.error();
        if (!local || !FileExists(*local)) return Step::End;
        return placeInMapFolder(c_.services, *copy, path, fetched, kSaveMapReplace);
    });
    return road.then(copyIntoMapFolder(c_.services, copy, path, fetched, kSaveMapReplace));
}

Result<void> OpenMapLogic::uploadMap(const std::string& path) {
    if (IsURL(path)) return Message("You can't upload a map that's already on the internet");
    if (GetMapFileKind(nullptr, path) != MapFileKind::Zip)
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
