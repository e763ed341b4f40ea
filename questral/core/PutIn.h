#pragma once
// The launcher's main road: a chosen map (a *.bms file, a zip holding maps, or a web address)
// and a mission slot, to a changed game archive and a loose copy in the game folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "questral/archives/ClsPFF.h"
#include "questral/core/Files.h"
#include "questral/core/Road.h"
#include "questral/core/Services.h"

namespace questral {

// A file that may be packed under an entry name, with its size, and the disk room a save takes.
using PlannedEntry = archives::ClsPFF::PlannedFile;
using SaveRoom = archives::ClsPFF::SaveRoom;

// What the put-in needs of the game archive class; the real one is the PFF archive.
class GameArchive {
public:
    virtual ~GameArchive() = default;
    virtual platform::Result<void> LoadPff(const std::string& path) = 0;
    virtual bool PFFFileExists(const std::string& name) = 0;
    // The bytes wait in the archive object until the save, without being copied.
    virtual platform::Result<void> PackFile(std::vector<uint8_t>&& bytes,
                                            const std::string& name) = 0;
    // The same for a disk file's contents, read when the archive is saved, from the file the
    // caller opened and checked, as it was then (`stamp`): this very file is read, whatever its
    // name leads to meanwhile; it may be removed before that, not changed. `path` names it.
    virtual platform::Result<void> PackFileFrom(
        std::shared_ptr<const platform::RandomAccessFile> file,
        const platform::RandomAccessFile::Stamp& stamp, const std::string& path,
        const std::string& name) = 0;
    // The same for data a zip reader spooled, read from the spool when the archive is saved.
    virtual platform::Result<void> PackSpooled(archives::SpooledData data,
                                               const std::string& name) = 0;
    // The old file stays whole on failure.
    virtual platform::Result<void> SavePffFile() = 0;
    // What saving would take with `entries` packed besides what waits, from their sizes alone;
    // the failure names the size and the limit when the archive cannot hold them.
    virtual platform::Result<SaveRoom> RoomFor(const std::vector<PlannedEntry>& entries) = 0;
};

// What the put-in needs of the zip reader.
class ZipArchive {
public:
    virtual ~ZipArchive() = default;
    virtual platform::Result<void> Get_Contents(const std::string& path) = 0;
    virtual int FileCount() = 0;
    virtual std::string FileName(int index) = 0;  // 1-based, as stored ("dir/a.bms")
    virtual bool IsDir(int index) = 0;
    virtual uint64_t FileSize(int index) = 0;  // as the directory declares it, unpacked
    // Extracts the entries whose selection flag is set (selection[0] is entry 1) below
    // `folder`; the paths it wrote, one per extracted entry, in entry order.
    virtual platform::Result<std::vector<std::string>> UnPack(const std::vector<bool>& selection,
                                                              const std::string& folder) = 0;
    // One decoded file: a small one in memory, any other spooled.
    struct UnpackedFile {
        std::vector<uint8_t> bytes;     // the taker may move them away
        archives::SpooledData spooled;  // `spooled.file` is empty when the bytes are in `bytes`
    };
    // Decodes the selected files one at a time (those memory does not hold into one spool file
    // without a name in `folder`, a private one) and hands each one's base name and contents to
    // `take`, in entry order. A failure of `take` stops it and is its failure.
    using FileTaker =
        std::function<platform::Result<void>(const std::string& name, UnpackedFile& entry)>;
    virtual platform::Result<void> UnPackEach(const std::vector<bool>& selection,
                                              const std::string& folder, const FileTaker& take) = 0;
    // The reader shows none of its messages from now on (it still asks for a password): the
    // caller says the failure once, with the reason it carries.
    virtual void keepMessages() {}
    // Asks now for the password that extracting `selection` takes, if it takes one, so that the
    // extraction itself asks nothing and may run away from the window's thread.
    virtual void askPasswordFirst(const std::vector<bool>& /*selection*/) {}
};

// The two windows of the road: the overwrite question and the zip chooser.
class PutInWindows {
public:
    struct OverwriteAnswer {
        bool accepted = false;       // OverwriteAccepted
        bool dontShowAgain = false;  // ChShow ticked when OK was pressed
    };
    struct ZipRow {
        std::string text;
        int32_t itemData = 0;  // the entry's 1-based number
    };
    virtual ~PutInWindows() = default;
    // FrmOverWrite, modal. `warning` is lblWarn's text with its parameters filled.
    virtual OverwriteAnswer askOverwrite(const std::string& warning, const std::string& archiveName,
                                         const std::string& slot, bool dontShowTicked) = 0;
    // frmzip, modal; the chosen row's item data (ZipChoiceIndex), -1 for none.
    virtual int32_t chooseZipEntry(const std::vector<ZipRow>& rows) = 0;
};

// The services of the road, beside the shared ones.
struct PutInContext {
    Services& services;
    PutInWindows& windows;
    std::function<std::unique_ptr<GameArchive>()> newArchive;
    std::function<std::unique_ptr<ZipArchive>()> newZip;
};

// The failure for a file that is not a map, named as the user knows it (`path`); `what` says
// what therefore did not happen.
platform::Error NotAMap(const std::string& path, const std::string& what);

inline constexpr const char* kOverwriteWarning =
    "Warning the file \"%1\" already exists in the \"%2\" file. Do you want to overwrite the file? "
    "If you "
    "overwrite the file you'll lose the default reg prison map!";

// The mission slots of the game archive.
inline constexpr const char* kSlotCaptureTheFlag = "D08M03.BMS";
inline constexpr const char* kSlotDeathmatch = "D08M04.BMS";
inline constexpr size_t kSlotMaxLength = 16;

// True for a name that can be an entry and a file of the game folder: 1 to 16 characters, no
// separators, no "..", no control characters.
bool IsValidSlotName(const std::string& slot, size_t maxLength = kSlotMaxLength);

// A map: the bytes begin with "BMS" and hold at least the whole mission header. A shorter file
// is no mission the game can load, whatever its first bytes say.
inline constexpr size_t kMapHeaderSize = 544;
bool IsMap(std::span<const uint8_t> bytes);
// The same test on a file's first bytes; false for a file that cannot be read.
bool IsMapFile(const std::string& path);

// What "%TEMPDIR%" stands for in a pack command: the system's temporary folder ($TMPDIR, else
// /tmp), without a trailing "/". The launcher's own work stays in its private folder.
std::string SystemTempFolder();

// Put-in modes.
inline constexpr int kPutIntoArchive = 0;
inline constexpr int kPutLooseOnly = 1;

// How a put-in that did not fail ended: the map is in; the user stopped it at a question (or
// the mode is none), so nothing was put in; or it was cancelled before it began, with nothing
// to say.
enum class PutInEnd { Done, Stopped, Cancelled };
// What a window says after a put-in that did not fail: "Successfully packed map" or "Failed to
// pack map".
std::string PutInEndText(PutInEnd end);

// A put-in on its way (PutMapIn): what is put in and how, and how it ended once the road is
// walked: the outcome, or the failure (the box to show).
struct PutInWay {
    std::string mapFile;
    std::string slot;  // cut on the way to what the archive takes
    int mode = kPutIntoArchive;
    bool showMessages = true;
    platform::Result<PutInEnd> end = PutInEnd::Stopped;
    // What the asking steps find for the file steps.
    std::string game, archive;
    std::filesystem::path loose;
    std::unique_ptr<GameArchive> pff;
    bool slotTaken = false;
    // The map as it was opened and checked: the archive and the loose copy get these bytes,
    // whatever `mapFile` names by then.
    std::shared_ptr<const platform::RandomAccessFile> map;
    platform::RandomAccessFile::Stamp mapStamp;
};
// Puts a map in: the questions and checks, then the archive's load (with its wait for another
// program's save) on a file step, the overwrite question, the archive's save and the loose copy
// on another file step, and the program to run after it. With `showMessages` the user is asked
// before going on without the map file or the program to run after it, and a missing game
// archive is said as such.
Road PutMapIn(PutInContext& c, std::shared_ptr<PutInWay> way);

// A map a window has already fetched from a web address: the file, and the name the server
// gave it in that reply ("" when none), so nothing needs to ask the server again. A download
// lies in a folder of its own, which goes when the last holder of the map lets it go.
struct FetchedMap {
    FetchedMap(std::string f = {}, std::string name = {})  // NOLINT: a bare file converts
        : file(std::move(f)), serverName(std::move(name)) {}
    std::string file;
    std::string serverName;
    std::shared_ptr<const WorkFolder> folder;
};

// The name of the map of a web address in its download's folder.
inline constexpr const char* kDownloadedMapName = "tempmap.bms";
// Where the map of a web address is to be fetched: a file in a folder of that download's own,
// made in the private temporary folder, so that no other download writes where it does.
platform::Result<FetchedMap> DownloadTarget(Services& s);
// The message that says a download of `url` failed, and why.
platform::Error DownloadFailed(const std::string& url, const std::string& why);
bool AskOverwrite(PutInContext& c, const std::string& archivePath, const std::string& slot);

// A map file on its way (GetLocalMapFile, GetFileFromZip): the file so far, and once the road is
// walked the file they found. A map taken out of a zip lies in the take's own folder, which goes
// with the take: whoever uses the file keeps the take.
struct MapTake {
    platform::Result<std::string> file = std::string();
    bool settled = false;  // found, cancelled or failed: the steps left leave it as it is
    // What the zip's asking step finds for its file step.
    std::unique_ptr<ZipArchive> zip;
    std::vector<bool> selection;
    uint64_t size = 0;
    std::string temp;  // the run's private folder, where the take's own folder is made
    WorkFolder folder;
    // The folder of the download the map or its zip came in, kept with the take.
    std::shared_ptr<const WorkFolder> fetched;
};
// Asks whether to load a map from inside the zip `take->file` names and which (and its
// password), then takes it out on a file step. `take->file` is then the map taken out, the zip
// itself when the user wants none from inside, "" when cancelled, or the failure to show.
Road GetFileFromZip(PutInContext& c, std::shared_ptr<MapTake> take);
// The map file a path or web address stands for, in `take->file`. A web address is downloaded
// unless `fetched` names the file the caller has already fetched it into; a zip goes on as
// GetFileFromZip. "" when the user cancelled; the failure is the message to show.
Road GetLocalMapFile(PutInContext& c, std::string pathOrUrl, FetchedMap fetched,
                     std::shared_ptr<MapTake> take);

// What became of a pack run, for the command line's log and exit status: saved, or the failure
// whose text is the reason the log gives.
using PackResult = platform::Result<void>;
PackResult packfile(PutInContext& c, std::string source, const std::string& entry,
                    std::string archive, bool isZip);
// The box that says a failed pack run.
platform::Error PackFailureBox(const platform::Error& failure);

}  // namespace questral
