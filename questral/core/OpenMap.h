#pragma once
// What the open-map window does with the one map it is given by path or web address: the
// mission slot, putting it in, the game launch, the preview and the six tasks. The window only
// reads its controls and shows what this decides; every action reads the path afresh.

#include <memory>
#include <optional>
#include <string>

#include "questral/core/Launch.h"
#include "questral/core/PutIn.h"
#include "questral/core/WindowRegistry.h"

namespace questral {

// The option buttons of the slot group; there is no button 2.
enum class OpenMapSlot { None, Deathmatch, CaptureTheFlag, Rename };

// The slot a choice names. Capture the flag and deathmatch also become the rename text, as the
// window shows them.
std::string ChooseSlot(OpenMapSlot choice, std::string& txtrename);

// A map on its way into the map folder (AutoHostMapFile, OpenMapLogic::saveMapAs): once
// the road is walked, the file there ("" when the user cancelled or did not want a file
// replaced), or the failure to show.
struct MapFolderCopy {
    platform::Result<std::string> target = std::string();
    // The road's own.
    std::shared_ptr<MapTake> map = std::make_shared<MapTake>();
    bool asIs = false;     // a map file, taken where it is
    std::string copyFrom;  // the file its file step copies to `target`, "" for none
    // What stood at `target` when the user was asked (or not): the copy replaces nothing else.
    platform::SeenTarget seen;
    // Another file took the name during the copy: the user is asked afresh, once.
    bool takenMeanwhile = false, askedAgain = false;
};
// The map file the auto host list takes for a map, a zip or a web address, in `add->target`: a
// map file stands as it is; a map fetched from the web or taken from a zip (its questions) is
// copied into the map folder on a file step, asking before a file of that name is replaced.
// Only a map is taken. "" when the user cancelled or did not want a file replaced; the failure
// is the message to show.
Road AutoHostMapFile(PutInContext& c, std::string path, FetchedMap fetched,
                     std::shared_ptr<MapFolderCopy> add);

// The actions that work on the map of a web address take `fetched`: the file the window has
// already downloaded it into, in the background. Without it they download it themselves. Each
// gives the window the one message it is to show, when there is one: a failure, or a note with
// the number kNeedPath, after which the window moves the focus to the path box.
class OpenMapLogic {
public:
    OpenMapLogic(PutInContext& context, WindowRegistry& windows);

    // Whether the slot choice can be used; checked before anything is fetched.
    platform::Result<void> slotReady(OpenMapSlot choice, std::string& txtrename);
    // A put-in on its way: `end` is how it ended once its road is walked (Cancelled: nothing to
    // say).
    struct PutInTurn {
        std::optional<platform::Result<PutInEnd>> ended;  // before the put-in began
        std::shared_ptr<MapTake> map = std::make_shared<MapTake>();
        std::shared_ptr<PutInWay> way = std::make_shared<PutInWay>();
        platform::Result<PutInEnd> end() const { return ended ? *ended : way->end; }
    };
    // "Put map in QARN" (mode 0) and "I'm already playing" (mode 1).
    Road putIn(std::shared_ptr<PutInTurn> turn, const std::string& path, OpenMapSlot choice,
               std::string& txtrename, int mode, const FetchedMap& fetched = {});
    // "Play this map": loose only while the game runs, otherwise into the archive.
    Road playThisMap(std::shared_ptr<PutInTurn> turn, const std::string& path, OpenMapSlot choice,
                     std::string& txtrename, const FetchedMap& fetched = {});
    // "Launch QARN"; the start's watch, for the window to follow (null when none).
    platform::Result<std::shared_ptr<GameStartWatch>> launchGame();

    // The tasks.
    platform::Result<void> showMapInfo(const std::string& path, const FetchedMap& fetched = {});
    // The same once GetLocalMapFile has found the map.
    platform::Result<void> openMapInfo(const MapTake& map);
    platform::Result<void> addAutoHost(const std::string& path, const FetchedMap& fetched = {});
    // The same in two parts: AutoHostMapFile, then the auto host window with what it found.
    platform::Result<void> openAutoHost(const MapFolderCopy& add);
    platform::Result<void> saveMapAs(const std::string& path);
    // "Download this map" in two steps, so that the map can be fetched between them: whether
    // to go on (asked), then the copy into the map folder: the map found, the replace question,
    // then the copy on a file step; `copy->target` holds a failure to show once it is walked.
    platform::Result<bool> confirmSaveMapAs(const std::string& path);
    Road saveMapAs(std::shared_ptr<MapFolderCopy> copy, const std::string& path,
                   const FetchedMap& fetched);
    platform::Result<void> uploadMap(const std::string& path);
    platform::Result<void> openKolvane();

    // A click on the preview: the large preview of `picture` when one is shown, else the
    // preview manager for a map that exists or is on the web.
    platform::Result<void> previewClicked(const std::string& path, const std::string& picture);

private:
    PutInContext& c_;
    WindowRegistry& windows_;
    LaunchContext launch_;
};

}  // namespace questral
