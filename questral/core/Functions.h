#pragma once
// The plain procedures every launcher window shares: the error box, the game and map folders,
// preview lookup, file and path utilities, game-type names, downloads and web addresses, folder
// choice, shortcuts, starting programs and the test whether the game runs. Everything that
// touches the outside goes through the services handed in.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/CaseBlindPath.h"
#include "platform/Net.h"
#include "platform/Paths.h"
#include "platform/ProcessList.h"
#include "platform/ProgramRunner.h"
#include "platform/Prompts.h"
#include "questral/core/Failures.h"
#include "questral/core/Services.h"
#include "questral/core/Settings.h"

namespace questral {
// The game folder; when none is known, asks for it (saying why first). The failure: the user
// chose none.
platform::Result<std::string> GetGameFolder(Services& s);

// Where the game folder was found, so that a start can say it.
struct GameFolderSearch {
    enum class Source { None, Settings, AppPaths, ProgramFolder };
    Source source = Source::None;
    std::string folder;      // "" when none was found
    std::string goneFolder;  // the folder the settings name when it no longer exists
};
// Looks where the launcher looks, without asking: the folder the settings name, when it still
// exists; when they name none, the game's App Paths entry in the Wine prefix; else the program's
// own folder when it holds the game. A folder the settings name that is gone is not replaced by
// another without the user's word: nothing is found then.
GameFolderSearch LookForGameFolder(const Settings& settings);
// The game folder when it is known; "" otherwise. Never asks.
std::string FindGameFolder(Services& s);
// The settings name a game folder that no longer exists: says so, naming it, and offers the game
// that Wine's App Paths name when there is one, else asks for the folder as a first start does.
// The folder chosen ("" when none).
std::string ReplaceGoneGameFolder(Services& s, const std::string& gone);
// Asks for the game folder in a chooser that starts in the Wine prefix's drive_c (or the home
// folder) and stores it; "" when cancelled.
std::string ChooseGameFolder(Services& s);
std::string GameFolderChooserStart();
std::string GetMapFolder(Services& s);
// The picture the settings give a map: a file or a web address, "" for none.
std::string MapPictureSource(Services& s, const std::string& mapPath);
// The map's picture file when its link names a file that exists, else ""; `raw` gets the link
// as stored. A picture linked to a web address is not fetched here: see MapPictureFetch.
std::string MapPictureFile(Services& s, const std::string& mapPath, std::string& raw);

// A map's preview picture for a window (GetMapPath): a picture file is given at once; one linked
// to a web address is fetched in the background into a file of this object's own (removed with
// it), so the window stays usable meanwhile and two windows never show each other's. One fetch
// at a time: a new one, or dropping the object, ends the one before without a call.
class MapPictureFetch {
public:
    // The picture file ("" for none, or when the fetch failed) and the link as stored.
    using Done = std::function<void(const std::string& picture, const std::string& raw)>;

    explicit MapPictureFetch(Services& s);
    ~MapPictureFetch();
    MapPictureFetch(const MapPictureFetch&) = delete;
    MapPictureFetch& operator=(const MapPictureFetch&) = delete;

    // Returns the link as stored. Calls `done` before it returns, unless the link is a web
    // address: then once the picture has come or failed, on the event loop.
    std::string GetMapPath(const std::string& mapPath, Done done);
    void Cancel();
    bool busy() const { return job_ != nullptr; }

private:
    Services& s_;
    std::string file_;
    std::unique_ptr<platform::DownloadJob> job_;
};
std::string GetGamePathFromRegistry(Services& s);

// Image kinds: 0 missing, 1 JPEG, 2 GIF, 4 BMP, 8 PNG, 255 other.
int GetImageType(const std::string& file);
// The file name of a path or web address. For a web address the server is asked when `net` is
// given and `noAsk` is false, and the call waits for its answer: only a road without a window
// may ask.
std::string GetFileName(platform::Net* net, const std::string& pathOrUrl, bool noAsk);
// The text before the last separator; a text without one is a failure.
platform::Result<std::string> ParentFolder(const std::string& path);
// The message the site's update list has for its users, when it has one.
std::optional<platform::Error> UpdateMessage(const std::string& iniFile);
bool FileExists(const std::string& path);
// Map file kinds: 1 "*.bms", 2 "*.zip", 0 other (the name as GetFileName gives it).
int GetMapFileKind(platform::Net* net, const std::string& path);
// Removes a folder and everything below it, links removed and never followed. Refuses (false)
// "", "/", the user's home, every folder of `keep` and any folder holding one of them, however
// the name reaches them (through "..", links or a trailing "/").
bool DeleteFolderTree(const std::string& folder, const std::vector<std::string>& keep = {});
// The folders a tree removal must never take: the program, settings, game and map folders.
std::vector<std::string> ProtectedFolders(Services& s);
// True when both names lead to one file.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);
// Copies a file so that the target is either as it was or the whole copy, never a part.
platform::Result<void> CopyFileWhole(const std::filesystem::path& from,
                                     const std::filesystem::path& to);
std::string GetGameTypes(uint16_t flags);
std::string SecondsToTime(long long seconds, const std::string& format, long long& h, long long& m,
                          long long& sec);
// CRC-32 of a whole file; a file that cannot be read is a failure.
platform::Result<uint32_t> GetFileCRC32(const std::string& path);
std::string GetFileExtension(const std::string& name);
std::string ReplaceParams(std::string text, const std::vector<std::string>& args);
std::string MidFromTo(const std::string& text, long long from, long long to);

bool IsURL(const std::string& text);
bool IsConnected(platform::Net& net);
// True for an http or https address: the only kind a link from outside (a style, the site) may
// open, so such a link can never start a local program.
bool IsWebAddress(const std::string& text);
// Opens a web page in the desktop's browser; anything but http(s) is refused. The failure is
// the message to show.
platform::Result<void> OpenWebPage(Services& s, const std::string& address);

// A folder chosen by the user, ending with "/"; "" when cancelled.
std::string BrowseForFolder(Questions& questions, const std::string& prompt, int rootCode,
                            const std::string& rootPath);
// 1025 the temporary folder (private to this run), 1024 "", others "" or a known user folder;
// every result ends with "/".
std::string GetSpecialFolder(const platform::Paths& paths, int code);
void StripNulls(std::string& text);

// Writes a desktop launcher file (the Linux form of a shortcut) at linkPath (".lnk" appended
// unless it ends so); false on any failure.
bool CreateShortcut(std::string linkPath, const std::string& target, bool noUi, std::string workDir,
                    const std::string& arguments, const std::string& iconFile, int iconIndex,
                    const std::string& description, int hotkey, int showCommand);

// Opens `file` ("open"): a program starts with `args` in `directory`; a document or web address
// opens in the desktop's program for it. A failed start is reported in the result.
platform::Result<void> ExecuteFile(platform::ProgramRunner& runner, const std::string& operation,
                                   const std::string& file, const std::vector<std::string>& args,
                                   const std::string& directory);
bool IsGameRunning(Services& s);

// The file-dialog filters of a "name|patterns|name|patterns|" text (patterns joined by ";").
std::vector<platform::FileFilter> ParseFilter(const std::string& filter);

// Every occurrence of `what` in `text` replaced by `with` (exact case).
std::string ReplaceAll(std::string text, const std::string& what, const std::string& with);

}  // namespace questral
