/*
 * Implements the map-center exchange. Free helpers parse comments files, BMS headers, map names,
 * game lists and upload replies. MapCenterClient first downloads a site list to learn the server's
 * base address, then posts form actions to its script.php. UploadRun takes a folder of zip entries
 * through a fixed order: Start opens the log and a private work folder, fetches linked screenshots
 * and checks every file; then each Next call uploads one entry. Finish, also run by the
 * destructor, closes the log and removes the work folder. Its log, work folder, fetched
 * screenshots and entry position are shared by all these steps.
 */
#include "questral/exchange/MapCenter.h"

#include <algorithm>
#include <ctime>
#include <system_error>

#include "platform/CaseBlindPath.h"
#include "platform/Cp1252.h"
#include "questral/core/FileNames.h"
#include "questral/exchange/Downloader.h"
#include "questral/exchange/MapInfo.h"

namespace questral::exchange {
namespace fs = std::filesystem;

namespace {

using platform::Icon;

// Only spaces are stripped, not tabs: "  ab  " gives "ab", and all blanks gives "".
std::string trim(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The text of a fixed header field: NULs become blanks, then the blanks around it go.
std::string fieldText(std::span<const uint8_t> header, size_t offset, size_t size) {
    // Bytes past the end of a short header stay NUL here, so they turn into blanks and are trimmed
    // away rather than read.
    std::string raw(size, '\0');
    for (size_t i = 0; i < size && offset + i < header.size(); ++i)
        raw[i] = static_cast<char>(header[offset + i]);
    // NUL padding becomes blanks first so that trim removes it; the Windows-1252 text is converted
    // only after trimming.
    std::replace(raw.begin(), raw.end(), '\0', ' ');
    return platform::cp1252ToUtf8(trim(raw));
}

// The first `n` characters of UTF-8 text.
std::string firstCharacters(const std::string& text, size_t n) {
    // Only lead bytes are counted, since continuation bytes have the form 10xxxxxx. For "héllo"
    // with n = 2, the count reaches 2 at 'é', and the next lead byte at index 3 cuts the text to
    // "hé". Text of n or fewer characters comes back whole.
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count++ == n) return text.substr(0, i);
    }
    return text;
}

std::string stripCr(std::string line) {
    // Removes the CR that a CRLF line ending leaves after splitting on LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string nowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[64];
    // Local date and time in the locale's form; strftime returns 0 when the text does not fit,
    // which gives "".
    return std::strftime(buf, sizeof buf, "%x %X", &local) ? buf : "";
}

long long fileSize(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // -1 marks a file that cannot be measured, so callers can tell it apart from a 0-byte file.
    return ec ? -1 : static_cast<long long>(size);
}

// The GetImageType results that count as a usable screenshot; any other value counts as a missing
// one.
bool isScreenshotKind(int kind) { return kind == 1 || kind == 2 || kind == 8; }

// The entry without its ".zip".
std::string baseOf(const std::string& entry) {
    // The ".zip" test ignores ASCII case, and a name of exactly four characters is kept as it is:
    // "Castle.ZIP" gives "Castle".
    if (entry.size() > 4 && platform::asciiLower(entry.substr(entry.size() - 4)) == ".zip")
        return entry.substr(0, entry.size() - 4);
    return entry;
}

}  // namespace

// Lines before "[ADDONS]" go to comments and the rest go to addons. "[COMMENTS]" is dropped only
// before that point, and every "[ADDONS]" line is dropped. Each kept line gets CRLF, so
// "[COMMENTS]\nHi\n[ADDONS]\nx" gives comments "Hi\r\n" and addons "x\r\n". A final newline adds
// no empty line.
CommentsFile ParseCommentsFile(std::string_view text) {
    CommentsFile out;
    bool addons = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string line = stripCr(std::string(text.substr(at, end - at)));
        at = end + 1;
        if (line == "[ADDONS]") {
            addons = true;
            continue;
        }
        if (!addons && line == "[COMMENTS]") continue;
        (addons ? out.addons : out.comments) += line + "\r\n";
    }
    return out;
}

// The name comes from bytes 4 to 35 and the designer from bytes 36 to 67. The game type is read
// little-endian from bytes 122 and 123, and only when the header is that long; bytes 02 01 give
// 258.
std::optional<BmsInfo> GetBMSInfo(std::span<const uint8_t> header) {
    if (!IsBmsMagic(header)) return std::nullopt;
    BmsInfo info;
    info.name = fieldText(header, 4, 32);
    info.designer = fieldText(header, 36, 32);
    if (header.size() >= 124) info.gameType = static_cast<uint16_t>(header[122] | header[123] << 8);
    return info;
}

std::string CleanMapName(const std::string& name) {
    std::string out;
    for (char c : name)
        if (std::string_view("?'*\\/[]\"").find(c) == std::string_view::npos) out += c;
    // The listed characters are dropped first; the rest is then cut to kMapNameMaxCharacters
    // characters, counted as UTF-8 characters and not bytes.
    return firstCharacters(out, kMapNameMaxCharacters);
}

std::optional<std::string> GetValidMapName(const AskText& ask, const std::string& fileName,
                                           const std::string& name) {
    // A plain substring test: the name's "*", "?" and "[" are characters, not a pattern.
    if (!trim(name).empty() &&
        platform::asciiLower(fileName).find(platform::asciiLower(name)) != std::string::npos &&
        !CleanMapName(name).empty())
        return CleanMapName(name);
    const std::string prompt = "Map name Error:\r\nmap: " + fileName +
                               "\r\nHas not the same mission name: " + name +
                               "\r\nPlease enter a valid name for this map";
    // Asks until a cleaned, trimmed answer is not empty. A missing ask function, or an ask that
    // returns nothing, ends with no name.
    for (;;) {
        auto answer = ask ? ask(prompt, name) : std::nullopt;
        if (!answer) return std::nullopt;
        const std::string cleaned = trim(CleanMapName(*answer));
        if (!cleaned.empty()) return cleaned;
    }
}

void AddUploadParameters(ClsHTTP& http, const UploadFields& f) {
    // Clears first so that nothing from an earlier form goes along. The login, map and image are
    // flagged for Base64. Comments, addons, map and image go in as bytes, without the Windows-1252
    // conversion.
    http.ClearParameters();
    http.AddParameter("action", "upload", false, "file");
    http.AddParameter("kolvane", "1", false, "file");
    http.AddParameter("user", f.user, true, "file");
    http.AddParameter("pwd", f.password, true, "file");
    http.AddParameter("mapname", f.mapName, false, "file");
    http.AddParameter("designer", f.designer, false, "file");
    http.AddParameter("gametype", std::to_string(f.gameType), false, "file");
    http.AddBytesParameter("comments", f.comments, false, "file");
    http.AddBytesParameter("addons", f.addons, false, "file");
    http.AddBytesParameter("map", f.map, true, "file");
    http.AddBytesParameter("image", f.image, true, "file");
    http.AddParameter("game", f.game, false, "file");
    http.AddParameter("autorename", f.autoRename ? "true" : "false", false, "file");
    http.AddParameter("scrshotisurl", "false", false, "file");
}

bool IsUploadSuccess(const platform::HttpResponse& r) {
    // Success needs a 2xx status and a body that, after leading whitespace, is not empty and does
    // not start with "error" in any case. "\r\nERROR: exists" fails, "OK" passes, and an empty 200
    // reply fails.
    if (!r.ok || r.status < 200 || r.status > 299) return false;
    std::string text = r.body;
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    return !text.empty() && platform::asciiLower(text.substr(0, 5)) != "error";
}

std::vector<std::string> ParseGameList(const std::string& reply) {
    std::vector<std::string> lines;
    size_t at = 0;
    // Using <= keeps the piece after a final LF as its own line, and an empty reply still gives
    // one line.
    while (at <= reply.size()) {
        size_t end = reply.find('\n', at);
        if (end == std::string::npos) end = reply.size();
        lines.push_back(stripCr(reply.substr(at, end - at)));
        at = end + 1;
    }
    // The first line must be exactly "OK", or no games are returned. "OK\r\nQuest\r\n\r\n" gives
    // {"Quest"}, since empty lines are skipped.
    if (lines.empty() || lines.front() != "OK") return {};
    std::vector<std::string> games;
    for (size_t i = 1; i < lines.size(); ++i)
        if (!lines[i].empty()) games.push_back(platform::cp1252ToUtf8(lines[i]));
    return games;
}

bool IsPlainHttp(const std::string& url) {
    // An ASCII case-blind prefix test; a URL shorter than seven characters simply fails it.
    return platform::asciiLower(url.substr(0, 7)) == "http://";
}

bool ConfirmPlainHttp(Questions& questions, const std::string& base,
                      std::set<std::string>& accepted) {
    // An https base, or one already accepted, passes without a question. A yes is remembered per
    // base in `accepted`, while a no is not, so that base is asked about again next time.
    if (!IsPlainHttp(base) || accepted.count(base)) return true;
    const bool yes = questions.yes(
        {"The map center " + base +
             " does not encrypt its connection (http, not https). Your user name and password "
             "could be read by others on the way.\r\n\r\nSend them anyway?",
         kAppTitle, Icon::Exclamation});
    if (yes) accepted.insert(base);
    return yes;
}

MapCenterClient::MapCenterClient(Services& s, SiteAddresses site, fs::path cacheFolder,
                                 std::string siteName)
    : s_(s),
      site_(std::move(site)),
      cache_(std::move(cacheFolder)),
      siteName_(std::move(siteName)),
      http_(s.net) {}

void MapCenterClient::Cancel() {
    // Ends both the site-list download and any form request, without their handlers.
    list_.reset();
    http_.Cancel();
}

void MapCenterClient::FindAddress(
    std::function<void(const platform::Result<std::string>& base)> done) {
    // Any earlier lookup or request is cancelled first, so only this call's handler can run.
    Cancel();
    failure_.clear();
    const fs::path list = cache_ / "maps.ini";
    std::error_code ec;
    fs::create_directories(cache_, ec);
    platform::DownloadHandlers handlers;
    handlers.finished = [this, list, done = std::move(done)](const platform::DownloadEnd& end) {
        // The handler may start the next request or let this client go: the job goes last.
        const auto ended = std::move(list_);
        if (!end.ok) {
            failure_ = platform::failureText(end);
            return done(
                Message("Unable to load map center location. Make sure you are connected "
                        "to the internet and " +
                            siteName_ + " can access it.\r\n" + failure_,
                        platform::Severity::Information));
        }
        // On success the list file is removed only after its map-center entry has been read.
        std::string base = SiteList(list).mapCenter(site_.mapCenter);
        RemoveDownloaded(list);
        while (!base.empty() && base.back() == '/') base.pop_back();
        done(base);
    };
    list_ = s_.net.startDownload(site_.mapList, list, std::move(handlers));
}

void MapCenterClient::Connect(std::function<void(const Connection&)> done) {
    FindAddress([this, done = std::move(done)](const platform::Result<std::string>& found) {
        // A failed lookup passes on its error, and an empty base gives an empty Connection without
        // error. Only a real base leads to the enumgames request.
        if (!found) return done(Connection{{}, {}, {}, found.error()});
        const std::string base = *found;
        if (base.empty()) return done(Connection{});
        http_.ClearParameters();
        http_.AddParameter("action", "enumgames", false, "file");
        http_.AddParameter("output", "2", false, "file");
        http_.DownloadURl(
            base + "/script.php", "POST", [this, base, done](const std::string& reply) {
                Connection c{base, ParseGameList(reply), reply};
                // Only an empty reply counts as a connect error. A non-empty reply that does not
                // start with "OK" gives an empty game list and no error, with the raw reply kept.
                if (reply.empty()) {
                    failure_ = platform::failureText(http_.HTTPServer());
                    c.error = Message(
                        "Connect error: cannot connect to the roraziv irovad. Please wait and try "
                        "again later." +
                            (failure_.empty() ? std::string() : "\r\n" + failure_),
                        platform::Severity::Information);
                }
                done(c);
            });
    });
}

void MapCenterClient::BestPreview(const std::string& base, const std::string& pattern,
                                  std::function<void(const std::string& reply)> done) {
    Cancel();
    failure_.clear();
    http_.ClearParameters();
    http_.AddParameter("action", "bestpreview", false, "file");
    http_.AddParameter("mapname", pattern, false, "file");
    http_.DownloadURl(base + "/script.php", "POST", [this, done](const std::string& reply) {
        // The outcome follows the transport's failure text, not the reply: a failed request gives
        // "", and a successful empty reply also gives "".
        failure_ = platform::failureText(http_.HTTPServer());
        done(failure_.empty() ? reply : std::string());
    });
}

UploadRun::UploadRun(Services& services, std::function<std::unique_ptr<ZipArchive>()> newZip,
                     UploadJob job, UploadView view)
    : s_(services),
      newZip_(std::move(newZip)),
      job_(std::move(job)),
      view_(std::move(view)),
      http_(services.net) {}

UploadRun::~UploadRun() {
    // The request is cancelled first so its handler cannot run during destruction; Finish then
    // closes the log and removes the work folder.
    http_.Cancel();
    shotFetches_.clear();
    Finish();
}

void UploadRun::AddMessage(const std::string& line) {
    if (view_.log) view_.log(line);
    // Each line is flushed as it is written, so the log holds every line up to the moment a run
    // stops.
    if (logFile_.is_open()) logFile_ << line << "\r\n" << std::flush;
}

bool UploadRun::wanted(const std::string& entry) const {
    // With onlySelected off, every entry is wanted.
    return !job_.onlySelected || job_.selected.count(entry) > 0;
}

void UploadRun::Start(std::function<void(bool ok)> checked) {
    cancelled_ = false;
    const fs::path logPath = job_.folder / "upload.log";
    // The log is truncated, so each run starts a fresh upload.log in the job folder. When it
    // cannot be opened, nothing else was made and no Finish is needed.
    logFile_.open(logPath, std::ios::binary | std::ios::trunc);
    if (!logFile_) {
        AddMessage("Cannot write " + logPath.string() + ": nothing was uploaded.");
        return checked(false);
    }
    AddMessage(">> Start uploading " + nowText());
    AddMessage("Checking files ...");
    // Each run extracts into a folder of its own that nobody else can reach or replace.
    work_ = std::make_unique<platform::RunTempFolder>("kolvane-upload");
    if (!work_->ok()) {
        AddMessage("Cannot make a private work folder: nothing was uploaded.");
        Finish();
        return checked(false);
    }
    // Screenshots are fetched before CheckFiles, so a map whose picture is only a URL passes the
    // check on the fetched copy.
    fetchScreenshots(0, [this, checked = std::move(checked)] {
        if (!CheckFiles()) {
            Finish();
            return checked(false);
        }
        AddMessage("OK");
        AddMessage("Uploading files ...");
        // Next starts at the first entry. A check that passed still reports false when there are
        // no entries at all.
        next_ = 0;
        checked(!job_.entries.empty());
    });
}

void UploadRun::fetchScreenshots(size_t from, std::function<void()> then) {
    for (size_t i = from; i < job_.entries.size(); ++i) {
        const std::string& entry = job_.entries[i];
        const std::string base = baseOf(entry);
        std::error_code ec;
        // Skips entries that are unwanted, missing, or already have a .jpg beside them.
        if (!wanted(entry) || !fs::is_regular_file(job_.folder / entry, ec) ||
            fs::exists(job_.folder / (base + ".jpg"), ec))
            continue;
        std::string raw;
        MapPictureFile(s_, (job_.folder / (base + ".bms")).string(), raw);
        if (!IsURL(raw)) continue;
        // One file per screenshot: each stays until the run is over.
        shotFetches_.push_back(std::make_unique<MapPictureFetch>(s_));
        shotFetches_.back()->GetMapPath((job_.folder / (base + ".bms")).string(),
                                        [this, i, base, then = std::move(then)](
                                            const std::string& picture, const std::string&) {
                                            fetchedShots_[base] = picture;
                                            fetchScreenshots(i + 1, then);
                                        });
        // Only one fetch runs at a time. Its handler records the picture under the base name and
        // resumes at the next index, so `then` runs once, after the last entry. With a.zip beside
        // a.jpg and b.zip linking a URL, a is skipped, b is fetched, and the walk goes on from
        // index 2.
        return;
    }
    then();
}

void UploadRun::Next(std::function<void(bool more)> done) {
    // A cancelled run, or one past its last entry, ends with no more work.
    if (cancelled_ || next_ >= job_.entries.size()) return done(false);
    // next_ moves on before any work, so progress reports a 1-based count: the first entry of
    // three reports 1 of 3.
    const std::string entry = job_.entries[next_++];
    if (view_.progress)
        view_.progress(static_cast<int>(next_), static_cast<int>(job_.entries.size()));
    const fs::path path = job_.folder / entry;
    std::error_code ec;
    if (!wanted(entry) || !fs::is_regular_file(path, ec))
        return done(!cancelled_ && next_ < job_.entries.size());
    UploadFile(path, [this, done = std::move(done)](bool sent) {
        ++(sent ? uploaded_ : failed_);
        done(!cancelled_ && next_ < job_.entries.size());
    });
}

void UploadRun::Finish() {
    // A cancellation is logged only when entries were left and the log is still open. A second
    // call finds the log closed and writes nothing.
    if (cancelled_ && next_ < job_.entries.size() && logFile_.is_open())
        AddMessage("Uploading cancelled.");
    work_.reset();
    if (logFile_.is_open()) logFile_.close();
}

std::string UploadRun::linkedScreenshot(const std::string& base) {
    // A screenshot fetched earlier in this run wins; otherwise the answer comes from
    // MapPictureFile for the map's .bms file.
    if (auto it = fetchedShots_.find(base); it != fetchedShots_.end()) return it->second;
    std::string raw;
    return MapPictureFile(s_, (job_.folder / (base + ".bms")).string(), raw);
}

fs::path UploadRun::screenshotOf(const fs::path& base) {
    fs::path jpg = base;
    // ".jpg" is appended rather than swapped for an extension, so a base "a.b" looks for
    // "a.b.jpg". An empty path returned means there is no screenshot.
    jpg += ".jpg";
    std::error_code ec;
    if (fs::exists(jpg, ec)) return jpg;
    return linkedScreenshot(base.filename().string());
}

bool UploadRun::CheckFiles() {
    int missingShots = 0, missingComments = 0;
    // Every wanted entry is checked before deciding, so the log lists all problems at once.
    for (const std::string& entry : job_.entries) {
        std::error_code ec;
        if (!wanted(entry) || !fs::is_regular_file(job_.folder / entry, ec)) continue;
        const std::string base = baseOf(entry);
        // An oversized zip only warns. A zip that cannot be measured gives -1 and no warning.
        if (fileSize(job_.folder / (base + ".zip")) > kZipWarnBytes)
            AddMessage("Warning map '" + base + ".zip' is larger than 51 KB.");
        const fs::path jpg = job_.folder / (base + ".jpg");
        if (!fs::exists(jpg, ec)) {
            if (!isScreenshotKind(GetImageType(linkedScreenshot(base)))) {
                AddMessage("Warning screenshot '" + base + ".jpg' not found. JPG file required.");
                ++missingShots;
            }
        } else if (fileSize(jpg) > kScreenshotMaxBytes) {
            AddMessage("Warning screenshot '" + base + ".jpg' is larger than 100 KB.");
            ++missingShots;
        } else if (!isScreenshotKind(GetImageType(jpg.string()))) {
            AddMessage("Warning screenshot '" + base + ".jpg' is no JPG, GIF or PNG picture.");
            ++missingShots;
        }
        if (!fs::exists(job_.folder / (base + ".txt"), ec)) {
            AddMessage("Warning comments file '" + base + ".txt' not found.");
            ++missingComments;
        }
    }
    // Any screenshot problem stops the whole run. Missing comments stop it only when
    // allowMissingComments is off: two maps with one .txt missing and the box unchecked return
    // false.
    if (missingShots > 0) {
        AddMessage("Unable to continue " + std::to_string(missingShots) +
                   " screen shot(s) not found!");
        return false;
    }
    if (missingComments > 0) {
        AddMessage("Warning " + std::to_string(missingComments) + " comments file(s) not found.");
        if (!job_.allowMissingComments) {
            AddMessage(
                "Check the 'allow missing comments files' checkbox to upload maps without "
                "comments.");
            return false;
        }
    }
    AddMessage(std::to_string(job_.entries.size()) + " files checked no missing screen shots.");
    return true;
}

std::optional<BmsInfo> UploadRun::GetInfo(const fs::path& zipPath) {
    // Zip entries are numbered from 1. Only files whose names end in "bms", in any case, are
    // tried.
    auto zip = newZip_();
    if (!zip->Get_Contents(zipPath.string())) {
        AddMessage("Errors zip file " + zipPath.string());
        return std::nullopt;
    }
    const int n = zip->FileCount();
    bool anyMap = false;
    for (int i = 1; i <= n; ++i) {
        const std::string name = zip->FileName(i);
        if (zip->IsDir(i) || name.size() < 3 ||
            platform::asciiLower(name.substr(name.size() - 3)) != "bms")
            continue;
        anyMap = true;
        try {
            // Each map goes into a fresh folder of its own, under its checked name only.
            const fs::path folder = work_->path() / ("entry" + std::to_string(i));
            // The selection vector is indexed from 0, so entry i sets slot i - 1 and unpacks only
            // that one map.
            std::vector<bool> selection(static_cast<size_t>(n), false);
            selection[static_cast<size_t>(i - 1)] = true;
            const auto written = zip->UnPack(selection, folder.string());
            // The header is read only when exactly one file was written.
            const auto header = written && written->size() == 1
                                    ? ReadMapHeader(written->front())
                                    : std::optional<std::vector<uint8_t>>();
            // An unreadable or non-BMS map moves on to the next map in the zip.
            if (!header) {
                AddMessage("Could not extract mission info " + name);
                continue;
            }
            auto info = GetBMSInfo(*header);
            if (!info) {
                AddMessage("This map is not a BMS file: " + name);
                continue;
            }
            auto valid =
                GetValidMapName(view_.askName, GetFileName(nullptr, name, true), info->name);
            // A declined name prompt ends the whole zip rather than trying its other maps.
            if (!valid) {
                AddMessage("No valid map name for " + name + ": map skipped.");
                return std::nullopt;
            }
            info->name = *valid;
            return info;
        } catch (const std::exception&) {
            AddMessage("Could not extract mission info " + name);
        }
    }
    if (!anyMap) AddMessage("No map (*.bms) in zip file " + zipPath.string());
    return std::nullopt;
}

std::optional<std::string> UploadRun::LoadFile(const fs::path& file, long long limit) {
    const long long size = fileSize(file);
    // A size that cannot be read, a size above the limit and an empty file all fail with a logged
    // line. The limit is shown in whole megabytes, so 1048576 bytes appears as 1 MB.
    if (size < 0) {
        AddMessage("Cannot read " + file.string() + ": map not uploaded.");
        return std::nullopt;
    }
    if (size > limit) {
        AddMessage(file.string() + " is larger than " + std::to_string(limit >> 20) +
                   " MB: map not uploaded.");
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in || !in.read(bytes.data(), size) || bytes.empty()) {
        AddMessage("Cannot read " + file.string() + ": map not uploaded.");
        return std::nullopt;
    }
    return bytes;
}

std::optional<CommentsFile> UploadRun::LoadCommentsFile(const fs::path& file) {
    std::error_code ec;
    // A missing comments file is no error and yields empty sections.
    if (!fs::exists(file, ec)) return CommentsFile{};
    auto text = LoadFile(file, kZipMaxBytes);
    if (!text) {
        // An empty comments file is still a comments file.
        if (fileSize(file) == 0) return CommentsFile{};
        return std::nullopt;
    }
    CommentsFile c = ParseCommentsFile(*text);
    // Long sections only warn; they are still sent.
    if (c.comments.size() > kCommentsWarnCharacters)
        AddMessage("Warning comments too long " + file.string());
    if (c.addons.size() > kCommentsWarnCharacters)
        AddMessage("Warning addons too long " + file.string());
    return c;
}

void UploadRun::UploadFile(const fs::path& zip, std::function<void(bool sent)> done) {
    // The base is the folder path of the map without ".zip"; the screenshot and the comments are
    // found beside it.
    const fs::path base = job_.folder / baseOf(zip.filename().string());
    auto info = GetInfo(zip);
    // The steps run in order, and the first one that fails ends with done(false) before anything
    // is sent.
    if (!info) return done(false);
    auto map = LoadFile(zip, kZipMaxBytes);
    if (!map) return done(false);
    const fs::path shot = screenshotOf(base);
    if (shot.empty()) {
        AddMessage("No screenshot for " + zip.string() + ": map not uploaded.");
        return done(false);
    }
    auto image = LoadFile(shot, kScreenshotMaxBytes);
    if (!image) return done(false);
    fs::path txt = base;
    txt += ".txt";
    auto comments = LoadCommentsFile(txt);
    if (!comments) return done(false);

    UploadFields f{job_.user,         job_.password,      info->name,       info->designer,
                   info->gameType,    comments->comments, comments->addons, std::move(*map),
                   std::move(*image), job_.game,          job_.autoRename};
    AddUploadParameters(http_, f);
    AddMessage("UPLOADING " + zip.filename().string());
    http_.DownloadURl(job_.base + "/upload.php", "POST",
                      [this, zip, done = std::move(done)](const std::string& reply) {
                          // The form holds the map and the login: it goes at once.
                          http_.ClearParameters();
                          // The reply is logged as the server sent it, converted from
                          // Windows-1252; success is judged in uploaded from the stored response.
                          AddMessage("SERVER RESPONS:\r\n" + platform::cp1252ToUtf8(reply));
                          uploaded(zip, done);
                      });
}

void UploadRun::uploaded(const fs::path& zip, const std::function<void(bool)>& done) {
    const auto& r = http_.HTTPServer();
    if (IsUploadSuccess(r)) return done(true);
    // The reason is the transport error ("no answer" when it has none), or the status, such as
    // "HTTP 500 Internal Server Error", or the map center's refusal.
    AddMessage("Upload of " + zip.filename().string() + " failed: " +
               (!r.ok ? (r.error.empty() ? std::string("no answer") : r.error)
                : r.status < 200 || r.status > 299
                    ? "HTTP " + std::to_string(r.status) + " " + r.statusText
                    : std::string("the map center refused it")));
    done(false);
}

}  // namespace questral::exchange
