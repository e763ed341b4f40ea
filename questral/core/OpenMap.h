#pragma once
// What the open-map window does with the one map it is given by path or web address: the
// mission slot, putting it in, the game launch, the preview and the six tasks. The window only
// reads its controls and shows what this decides; every action reads the path afresh.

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

// How a task ended, for the window: NeedPath moves the focus to the path box.
enum class TaskEnd { Done, NeedPath };

// The actions that work on the map of a web address take `fetched`: the file the window has
// already downloaded it into, in the background. Without it they download it themselves.
class OpenMapLogic {
public:
    OpenMapLogic(PutInContext& context, WindowRegistry& windows);

    // Whether the slot choice can be used, said when not; checked before anything is fetched.
    bool slotReady(OpenMapSlot choice, std::string& txtrename);
    // "Put map in QARN" (mode 0) and "I'm already playing" (mode 1).
    void putIn(const std::string& path, OpenMapSlot choice, std::string& txtrename, int mode,
               const FetchedMap& fetched = {});
    // "Play this map": loose only while the game runs, otherwise into the archive.
    void playThisMap(const std::string& path, OpenMapSlot choice, std::string& txtrename,
                     const FetchedMap& fetched = {});
    // "Launch QARN"; the start's watch, for the window to follow (null when none).
    std::shared_ptr<GameStartWatch> launchGame();

    // The tasks.
    TaskEnd showMapInfo(const std::string& path, const FetchedMap& fetched = {});
    TaskEnd addAutoHost(const std::string& path, const FetchedMap& fetched = {});
    TaskEnd saveMapAs(const std::string& path);
    // "Download this map" in two steps, so that the map can be fetched between them: whether
    // to go on (asked), then the copy into the map folder.
    bool confirmSaveMapAs(const std::string& path, TaskEnd& end);
    void saveMapAs(const std::string& path, const FetchedMap& fetched);
    void uploadMap(const std::string& path);
    void openKolvane();

    // A click on the preview: the large preview of `picture` when one is shown, else the
    // preview manager for a map that exists or is on the web.
    void previewClicked(const std::string& path, const std::string& picture);

private:
    // The map a task works on as a file in the map folder: copied there (asking before a file
    // of that name is replaced) unless it already is one. "" when it stopped, already said.
    std::string copyIntoMapFolder(const std::string& path, const std::string& local,
                                  const FetchedMap& fetched, const std::string& question);
    bool needPath(const std::string& path, const char* text);

    PutInContext& c_;
    WindowRegistry& windows_;
    LaunchContext launch_;
};

}  // namespace questral
