#pragma once
// The map updater: keeps this PC's map folder in step with a shared folder. A run works on the
// shared folder's maps as they were listed when it started, one map per road: its file steps
// read the maps' facts and CRCs and copy (a map may be big, the shared folder a network mount),
// its asking steps ask and write the log where the user is. CRCs are read in blocks and only
// when a test or a text needs them.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "questral/core/Road.h"

namespace questral::exchange {

// The tests the user chose.
struct UpdateTests {
    bool crc = false;
    bool size = false;
    bool date = false;
};

// What one side knows of a map; the CRC only when it was computed.
struct MapFacts {
    long long size = 0;
    std::time_t modified = 0;  // whole seconds
    std::optional<uint32_t> crc;
};

// True when the local copy is up to date: every enabled test holds (equal CRC, equal size,
// local date not earlier than the remote one). CRCs are compared only when the CRC test is on.
bool IsUpToDate(const UpdateTests& tests, const MapFacts& local, const MapFacts& remote);

// The CRC-32 of a whole file, read in 64 KB blocks; a file that cannot be read is a failure.
platform::Result<uint32_t> StreamFileCrc32(const std::filesystem::path& file);

// Size and modification time; a file that cannot be read is a failure.
platform::Result<MapFacts> ReadMapFacts(const std::filesystem::path& file);

// Copies `from` over `to` so that `to` is never half written: the bytes go to a temporary file
// beside `to`, which takes the source's modification time and then replaces `to`.
platform::Result<void> CopyMapKeepingTime(const std::filesystem::path& from,
                                          const std::filesystem::path& to);

// The "*.bms" files of a folder (any case), sorted by name; empty when it cannot be read.
std::vector<std::string> ListMaps(const std::filesystem::path& folder);

// A folder box's text as a folder: one trailing separator dropped.
std::string TrimTrailingSeparator(std::string folder);

// What the run asks of its window.
struct UpdateView {
    std::function<void(const std::string& text)> append;  // adds text to the log as it stands
    std::function<bool(const std::string& question)> askOverwrite;  // Yes
    std::function<std::string(std::time_t)> formatTime;             // the short date and time
};

// One map of a run on its way (MapUpdateRun::Next): once the road is walked, `more` is true while
// maps are left, or the failure that ended the run.
struct MapUpdateTurn {
    platform::Result<bool> more = false;
    // What the file steps find for the asking steps after them, and what those decide.
    std::filesystem::path local, remote;
    MapFacts localFacts, remoteFacts;
    bool isNew = false;     // no copy on this PC yet
    bool upToDate = false;  // the tests hold: nothing to copy
    bool copy = false;      // the remote map goes over the local one
};

class MapUpdateRun {
public:
    // `localFolder` and `remoteFolder` as the boxes read; `maps` the shared folder's list.
    MapUpdateRun(std::string localFolder, std::string remoteFolder, std::vector<std::string> maps,
                 UpdateTests tests, bool ask, UpdateView view);

    // Logs the start. Call once.
    void Start();
    // Handles the next map (after the last one the end is logged); a failure ends the run (see
    // ErrorBanner). The log and the overwrite question are its asking steps, the facts, CRCs and
    // the copy its file steps, which touch only `turn`. The run outlives the road.
    Road Next(std::shared_ptr<MapUpdateTurn> turn);
    size_t count() const { return maps_.size(); }
    size_t done() const { return next_; }

    // The log banner of an error that ended a run.
    static std::string ErrorBanner(int number, const std::string& text);

private:
    // The asking step after the facts: logs what is to be done, asks when the user wants that.
    void decide(MapUpdateTurn& turn);

    std::filesystem::path local_, remote_;
    std::vector<std::string> maps_;
    UpdateTests tests_;
    bool ask_;
    UpdateView view_;
    size_t next_ = 0;
};

}  // namespace questral::exchange
