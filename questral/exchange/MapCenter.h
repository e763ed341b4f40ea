#pragma once
// The map center: the community site's web service that lists the games, finds preview
// pictures and takes map uploads. This file holds its protocol (the requests and their
// parameters, byte for byte) and the uploader's run over a folder of zipped maps: checks first,
// then one map per step, each map with its screenshot, comments and the user's login.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Paths.h"
#include "platform/Result.h"
#include "questral/core/MapPictures.h"
#include "questral/core/PutIn.h"
#include "questral/core/Questions.h"
#include "questral/core/Services.h"
#include "questral/exchange/ClsHTTP.h"
#include "questral/exchange/SiteList.h"

namespace questral::exchange {

// Sizes the checks compare against.
inline constexpr long long kZipWarnBytes = 51200;         // a larger map is sent with a warning
inline constexpr long long kScreenshotMaxBytes = 102400;  // a larger screenshot stops the run
inline constexpr long long kZipMaxBytes = 32LL << 20;     // a larger map is not sent at all
inline constexpr size_t kMapNameMaxCharacters = 32;
inline constexpr size_t kCommentsWarnCharacters = 512;

// A comments file: lines before "[ADDONS]" are comments (a "[COMMENTS]" line is left out),
// lines after it are add-ons; each line is kept whole, followed by CR LF. Bytes as in the file.
struct CommentsFile {
    std::string comments;
    std::string addons;
};
CommentsFile ParseCommentsFile(std::string_view text);

// The header fields the upload sends. Texts are UTF-8, NULs turned into blanks and trimmed.
struct BmsInfo {
    std::string name;
    std::string designer;
    uint16_t gameType = 0;
};
// nullopt when the bytes do not begin with "BMS"; a short file reads as zero-filled.
std::optional<BmsInfo> GetBMSInfo(std::span<const uint8_t> header);

// The name without the characters the map center refuses (? ' * \ / [ ] ") and cut to 32
// characters.
std::string CleanMapName(const std::string& name);

// How the uploader has the user type a line: the box's prompt and the text it starts with; the
// line typed, or nullopt when the user cancels (and when nobody can be asked).
using AskText = std::function<std::optional<std::string>(const std::string& prompt,
                                                         const std::string& initial)>;

// The name the map is sent under: `name` when the map's file name holds it (any case), else
// what the user types (asked again while empty). nullopt when the user cancels: the map is then
// skipped. The result is cleaned (CleanMapName).
std::optional<std::string> GetValidMapName(const AskText& ask, const std::string& fileName,
                                           const std::string& name);

// What the map center was sent about one map.
struct UploadFields {
    std::string user, password;  // UTF-8
    std::string mapName, designer;
    uint16_t gameType = 0;
    std::string comments, addons;  // bytes (Windows-1252) as the comments file holds them
    std::string map, image;        // file bytes
    std::string game;
    bool autoRename = false;
};
// The fourteen upload parameters in the map center's order.
void AddUploadParameters(ClsHTTP& http, const UploadFields& fields);

// An upload worked: a 2xx reply whose text is there and is no error text ("ERROR...").
bool IsUploadSuccess(const platform::HttpResponse& response);

// The games of an "enumgames" reply: the lines after a first line "OK"; none otherwise.
std::vector<std::string> ParseGameList(const std::string& reply);

// True for a plain http address: credentials sent to it can be read on the way.
bool IsPlainHttp(const std::string& url);

// Asks once per address before credentials go to a plain http map center; true to go on.
// `accepted` remembers the addresses the user agreed to.
bool ConfirmPlainHttp(Questions& questions, const std::string& base,
                      std::set<std::string>& accepted);

// The address, the game list and the last reply, as the uploader's window connects.
struct Connection {
    std::string base;
    std::vector<std::string> games;
    std::string reply;
    // Why there is no address or no game list, for the window to show; none when connected.
    std::optional<platform::Error> error = std::nullopt;
};

// What a window asks of the site and the map center before an upload or a picture choice. Each
// call starts its transfers and returns; `done` comes once, on the event loop. One thing at a
// time: a new call, or dropping the client, ends the one before without a call.
class MapCenterClient {
public:
    // `siteName` is how the messages name us.
    MapCenterClient(Services& s, SiteAddresses site, std::filesystem::path cacheFolder,
                    std::string siteName = "Kolvane");

    // The map center's address from the site's map list (fetched into the cache folder and
    // removed after), without a trailing "/" ("" when the list names none), or, when the list
    // could not be fetched, the message that says why.
    void FindAddress(std::function<void(const platform::Result<std::string>& base)> done);
    // The address, then the game list; a failure comes as the connection's error.
    void Connect(std::function<void(const Connection&)> done);
    // The picture search: the reply text, "" on failure (`failure()` then says why, in words).
    void BestPreview(const std::string& base, const std::string& pattern,
                     std::function<void(const std::string& reply)> done);

    void Cancel();
    bool busy() const { return list_ != nullptr || http_.busy(); }
    const std::string& failure() const { return failure_; }

private:
    Services& s_;
    SiteAddresses site_;
    std::filesystem::path cache_;
    std::string siteName_;
    std::string failure_;
    std::unique_ptr<platform::DownloadJob> list_;
    ClsHTTP http_;
};

// The password's name in the keyring.
inline constexpr const char* kPasswordKey = "map-center-password";

// One upload run over the maps of a folder.
struct UploadJob {
    std::filesystem::path folder;
    std::vector<std::string> entries;  // the "*.zip" file names of the folder, in list order
    std::set<std::string> selected;    // the ones selected in the list
    bool onlySelected = false;
    bool allowMissingComments = true;
    bool autoRename = false;
    std::string user, password, game, base;
};

struct UploadView {
    std::function<void(const std::string& line)> log;  // one line of the run's log
    std::function<void(int value, int max)> progress;
    AskText askName;  // a map's name, when its own does not fit its file name
};

class UploadRun {
public:
    UploadRun(Services& services, std::function<std::unique_ptr<ZipArchive>()> newZip,
              UploadJob job, UploadView view);
    // Ends a transfer in flight without a call.
    ~UploadRun();

    // Opens upload.log, makes the private work folder, fetches the screenshots linked to web
    // addresses and checks the files; then `checked(true)` when the maps may go, `checked(false)`
    // when the run cannot go on (the log says why). `checked` may come before this returns.
    void Start(std::function<void(bool ok)> checked);
    // Handles the next list entry; `done(more)` once it is handled (before this returns when
    // nothing was sent), `more` being true while entries are left and the run was not cancelled.
    void Next(std::function<void(bool more)> done);
    // Removes the work folder and closes the log.
    void Finish();
    // The run stops before the next map.
    void Cancel() { cancelled_ = true; }

    bool CheckFiles();
    // Sends one map; `done(sent)` once the map center answered, or before this returns when the
    // map could not be sent.
    void UploadFile(const std::filesystem::path& zip, std::function<void(bool sent)> done);
    std::optional<BmsInfo> GetInfo(const std::filesystem::path& zip);
    // Whole file; nullopt (logged) when it cannot be read or is over `limit` bytes.
    std::optional<std::string> LoadFile(const std::filesystem::path& file, long long limit);
    std::optional<CommentsFile> LoadCommentsFile(const std::filesystem::path& file);

    int uploaded() const { return uploaded_; }
    int failed() const { return failed_; }

private:
    void AddMessage(const std::string& line);
    bool wanted(const std::string& entry) const;
    std::filesystem::path screenshotOf(const std::filesystem::path& base);
    // The picture the settings give the map `<folder>/<base>.bms`, fetched when it is a web
    // address; "" for none.
    std::string linkedScreenshot(const std::string& base);
    void fetchScreenshots(size_t from, std::function<void()> then);
    void uploaded(const std::filesystem::path& zip, const std::function<void(bool)>& done);

    Services& s_;
    std::function<std::unique_ptr<ZipArchive>()> newZip_;
    UploadJob job_;
    UploadView view_;
    std::ofstream logFile_;
    std::unique_ptr<platform::RunTempFolder> work_;
    // The screenshots fetched from the web, by base name, and the fetch in flight.
    std::map<std::string, std::string> fetchedShots_;
    std::vector<std::unique_ptr<MapPictureFetch>> shotFetches_;
    ClsHTTP http_;
    size_t next_ = 0;
    bool cancelled_ = false;
    int uploaded_ = 0, failed_ = 0;
};

}  // namespace questral::exchange
