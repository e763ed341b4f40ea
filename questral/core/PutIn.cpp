#include "PutIn.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/CaseBlindPath.h"
#include "platform/DiskSpace.h"
#include "questral/archives/ClsPFF.h"
#include "questral/archives/Crc32.h"
#include "questral/core/FileNames.h"
#include "questral/core/Files.h"
#include "questral/core/GameFolder.h"
#include "questral/core/Programs.h"
#include "questral/core/Texts.h"

namespace questral {
namespace fs = std::filesystem;

namespace {

using platform::Buttons;
using platform::Error;
using platform::Icon;
using platform::Result;

}  // namespace

Error NotAMap(const std::string& path, const std::string& what) {
    return Fail(kNotAMap, "The file: " + path + " is not a map (it does not begin with a " +
                              std::to_string(kMapHeaderSize) + "-byte \"BMS\" header), so " + what +
                              ".");
}

namespace {

bool endsWithNoCase(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           platform::equalsNoCase(std::string_view(text).substr(text.size() - tail.size()), tail);
}

// A pack run's source, opened once: the checks and the save's read all go through this one
// descriptor, so a name pointed at another file meanwhile (renamed over, a link retargeted) is
// never packed unchecked.
struct OpenedSource {
    std::shared_ptr<const platform::RandomAccessFile> file;
    platform::RandomAccessFile::Stamp stamp;
};

Result<OpenedSource> openSource(
    const std::string& source,
    platform::RandomAccessFile::Mode mode = platform::RandomAccessFile::Mode::Read) {
    OpenedSource opened;
    try {
        opened.file = std::make_shared<const platform::RandomAccessFile>(source, mode);
        opened.stamp = opened.file->stamp();
    } catch (const platform::FileError& e) {
        if (e.errorNumber() == ENOENT || e.errorNumber() == ENOTDIR)
            return Fail(platform::kErrFileNotFound, "File not found: " + source);
        return Fail(platform::kErrFileAccess, e.what());
    }
    if (opened.stamp.kind == platform::RandomAccessFile::Stamp::Kind::Folder)
        return Fail(platform::kErrFileNotFound, "File not found: " + source);
    return opened;
}

// True when the source's size tells what it holds: a regular file whose last byte by that size
// is there. A file of /proc says 0 and one of sysfs 4096, whatever they hold.
bool holdsItsSize(const OpenedSource& source) {
    if (source.stamp.kind != platform::RandomAccessFile::Stamp::Kind::Regular ||
        source.stamp.size == 0)
        return false;
    uint8_t last = 0;
    try {
        source.file->readAt(source.stamp.size - 1, std::span(&last, 1));
    } catch (const platform::FileError&) {
        return false;
    }
    return true;
}

// A source that tells no size (a pipe, a device, a script's /dev/stdin, or a file of /proc or
// sysfs whose size says nothing of what it holds) is read as it comes, to its end, into a file
// without a name in the private folder, and no further than one byte past what an entry holds.
// The save reads it from there, checked by its CRC. `shown` names the source to the user.
Result<archives::SpooledData> spoolSource(const platform::RandomAccessFile& in,
                                          const std::string& shown, const std::string& entry,
                                          const std::string& temp) {
    archives::SpooledData spooled;
    std::shared_ptr<platform::RandomAccessFile> spool;
    std::vector<uint8_t> piece(1 << 20);
    try {
        spool = platform::RandomAccessFile::createUnnamed(temp);
        for (;;) {
            size_t n = 0;
            try {
                n = in.readNext(piece);
            } catch (const platform::FileError& e) {
                return Fail(platform::kErrFileAccess, e.what());
            }
            if (n == 0) break;
            if (spooled.size + n > archives::kPffMaxBytes) {
                const std::string most = platform::sizeText(archives::kPffMaxBytes);
                return Fail(archives::kPffErrTooBig,
                            "The file " + shown + ", packed as " + entry + ", holds more than " +
                                most + ", and a file in a pff file holds at most " + most + ".");
            }
            const auto bytes = std::span(piece).first(n);
            try {
                spool->writeAt(spooled.size, bytes);
            } catch (const platform::FileError& e) {
                return Fail(platform::kErrFileAccess, "The file " + shown + ", packed as " + entry +
                                                          ", could not be put aside for the "
                                                          "save: " +
                                                          e.what());
            }
            spooled.crc = archives::crc32Update(spooled.crc, bytes);
            spooled.size += n;
        }
    } catch (const platform::FileError& e) {
        return Fail(platform::kErrFileAccess, e.what());
    }
    spooled.file = std::move(spool);
    return spooled;
}

// The first bytes of a file, as many as it has up to `n`.
std::vector<uint8_t> readPrefix(const fs::path& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(n);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

Result<void> checkSlot(const std::string& slot, size_t maxLength) {
    if (!IsValidSlotName(slot, maxLength))
        return Fail(kBadSlotName, "The mission slot \"" + slot +
                                      "\" is not a valid name: it needs 1 to 16 characters and "
                                      "no \"/\", \"\\\" or \"..\".");
    return {};
}

// Where the loose copy goes: the file of the game folder named like the slot, in whatever case
// it already has there. It may replace only a missing file or an earlier map: a slot named like
// the game archive or the game program must never overwrite them.
Result<fs::path> looseTarget(const std::string& game, const std::string& slot) {
    const auto p = platform::resolveCaseBlindForWrite(game, slot);
    if (!p) return Fail(kPathNotFound, "Path not found: " + game + "/" + slot);
    std::error_code ec;
    const auto st = fs::status(*p, ec);
    if (!fs::exists(st)) return *p;
    if (fs::is_regular_file(st) && IsMapFile(p->string())) return *p;
    return Fail(kNotReplaceable, "The game folder already holds " + p->string() +
                                     ", which is not a map. It was left as it is, and the map "
                                     "was not put in.");
}

std::string gameArchivePath(Services& s, const std::string& game) {
    const std::string base = s.settings.getPffBase();
    if (auto found = platform::resolveCaseBlind(game, base)) return found->string();
    return game + "/" + base;
}

// Asks whether to go on although something is missing; true to go on.
bool goOnWithout(Services& s, const std::string& text, const std::string& title) {
    return s.questions.yes({text, title, Icon::Exclamation});
}

std::string withoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

Result<std::string> tempFolder(Services& s) {
    const std::string t = withoutTrailingSlash(GetSpecialFolder(s.paths, ShellFolder::Temporary));
    if (t.empty()) return Fail(kPathNotFound, "No temporary folder");
    return t;
}

// Refuses at once, with the room it needs, what the disk of `folder` has no room for.
Result<void> requireRoom(const std::string& folder, uint64_t needed) {
    const auto free = platform::bytesFree(folder);
    if (needed == 0 || !free || *free >= needed) return {};
    return Fail(kDiskFull, "There is not enough room on the disk of " + folder + ": this needs " +
                               platform::sizeText(needed) + " free and " +
                               platform::sizeText(*free) + " are, so nothing was changed.");
}

// Before anything is read or written: the archive can hold `entries` (or the failure names the
// size and the limit), and the disks have room for its save, for `looseBytes` written beside it
// afterwards, and for `tempBytes` in the private folder `temp` meanwhile.
Result<void> requireRoomFor(GameArchive& pff, const std::string& archive,
                            const std::vector<PlannedEntry>& entries, uint64_t looseBytes = 0,
                            const std::string& temp = {}, uint64_t tempBytes = 0) {
    const auto room = pff.RoomFor(entries);
    if (!room) return room.error();
    const uint64_t end = std::max(room->peakSize, room->finalSize + looseBytes);
    uint64_t archiveNeeds = end > room->size ? end - room->size : 0;
    const std::string folder = fs::path(archive).parent_path().string();
    if (tempBytes > 0 && platform::sameDisk(folder, temp)) {
        archiveNeeds += tempBytes;
        tempBytes = 0;
    }
    if (auto r = requireRoom(folder.empty() ? "." : folder, archiveNeeds); !r) return r;
    return requireRoom(temp, tempBytes);
}

// True when `p` lies inside `folder` once links and dots are resolved.
bool isInside(const fs::path& p, const fs::path& folder) {
    std::error_code ec1, ec2;
    const fs::path a = fs::weakly_canonical(p, ec1), b = fs::weakly_canonical(folder, ec2);
    if (ec1 || ec2) return false;
    auto rel = a.lexically_relative(b);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

}  // namespace

bool IsMap(std::span<const uint8_t> bytes) {
    return bytes.size() >= kMapHeaderSize && bytes[0] == 'B' && bytes[1] == 'M' && bytes[2] == 'S';
}

bool IsMapFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && IsMap(readPrefix(path, kMapHeaderSize));
}

std::string SystemTempFolder() {
    const char* env = std::getenv("TMPDIR");
    std::string folder = env && *env ? env : "/tmp";
    return withoutTrailingSlash(folder);
}

bool IsValidSlotName(const std::string& slot, size_t maxLength) {
    if (slot.empty() || slot.size() > maxLength) return false;
    if (slot.find("..") != std::string::npos || slot == ".") return false;
    for (unsigned char c : slot) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

bool AskOverwrite(PutInContext& c, const std::string& archivePath, const std::string& slot) {
    Settings& settings = c.services.settings;
    if (!settings.getWarnOverwrite()) return true;
    const std::string archiveName = GetFileName(nullptr, archivePath, true);
    const std::string warning = ReplaceParams(kOverwriteWarning, {slot, archiveName});
    const auto answer =
        c.windows.askOverwrite(warning, archiveName, slot, !settings.getWarnOverwrite());
    if (answer.accepted) settings.setWarnOverwrite(!answer.dontShowAgain);
    return answer.accepted;
}

namespace {

// Asks whether to go on when the program to run after a put-in is missing; true to go on.
bool programFound(Services& s, const std::string& kind, const std::string& program,
                  bool showMessages) {
    return FileExists(program) || !showMessages ||
           goOnWithout(
               s,
               "The '" + kind + "' program file: " + program +
                   " does not exists.\r\nGo to options and select the right file.\r\nContinue?",
               "File not found!");
}

// Ends the put-in with `end`.
Step endWith(PutInWay& w, Result<PutInEnd> end) {
    w.end = std::move(end);
    return Step::End;
}

// A failure of the steps is said in the error box.
Step failWith(PutInWay& w, const Error& e) { return endWith(w, ErrorBox("", e)); }

constexpr const char* kNotIntoTheGame = "it cannot be put into the game";

// The map's header, read through its own descriptor.
Result<void> checkMapHeader(const platform::RandomAccessFile& map, const std::string& shown) {
    std::vector<uint8_t> prefix(kMapHeaderSize);
    try {
        map.readAt(0, prefix);
    } catch (const platform::FileError&) {
        return NotAMap(shown, kNotIntoTheGame);
    }
    if (!IsMap(prefix)) return NotAMap(shown, kNotIntoTheGame);
    return {};
}

// A mission slot only ever takes a map: a file the game would choke on is refused before it
// replaces anything. The map is opened once and checked through that descriptor, which the pack
// and the loose copy read too: a file put under its name while the overwrite question is open
// is never put in unchecked. Opening waits for no pipe's writer, and only a regular file whose
// size tells what it holds can be a map, so nothing here or on the file steps waits for a
// writer that may never come.
Result<void> openMap(PutInWay& w) {
    const auto opened = openSource(w.mapFile, platform::RandomAccessFile::Mode::ReadWithoutWaiting);
    if (!opened) return opened.error();
    if (opened->stamp.size < kMapHeaderSize || !holdsItsSize(*opened))
        return NotAMap(w.mapFile, kNotIntoTheGame);
    if (auto r = checkMapHeader(*opened->file, w.mapFile); !r) return r;
    w.map = opened->file;
    w.mapStamp = opened->stamp;
    return {};
}

// The loose copy, read through the map's own descriptor: the bytes that went into the archive,
// whatever its name leads to now. A map that changed since it was checked is not copied.
Result<void> copyMap(const PutInWay& w) {
    std::optional<std::string> readFailure;
    bool changed = false;
    const auto produce = [&](const platform::PieceWriter& put) {
        const uint64_t size = w.mapStamp.size;
        std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(size, 1 << 20)));
        try {
            for (uint64_t at = 0; at < size; at += piece.size()) {
                const auto bytes = std::span(piece).first(
                    static_cast<size_t>(std::min<uint64_t>(piece.size(), size - at)));
                w.map->readAt(at, bytes);
                if (!put(std::as_bytes(bytes))) return false;
            }
        } catch (const platform::FileError& e) {
            readFailure = e.what();
        }
        // A map cut short meanwhile fails the read: that is said as the change it is.
        try {
            changed = !w.map->stamp().sameBytesAs(w.mapStamp);
        } catch (const platform::FileError& e) {
            readFailure = e.what();
        }
        return !changed && !readFailure;
    };
    const auto written = platform::writeFileAtomicPieces(w.loose, produce);
    if (changed)
        return Fail(archives::kPffErrSourceChanged,
                    w.mapFile + ", copied to " + w.loose.string() +
                        ", changed while it was being read, so it was not copied.");
    if (readFailure) return Fail(platform::kErrFileAccess, *readFailure);
    if (!written) return Fail(platform::kErrFileAccess, written.error().text);
    return {};
}

// Before any file is touched: the questions, the game folder, the slot, the map and where its
// copies go.
Step preparePutIn(PutInContext& c, PutInWay& w) {
    Services& s = c.services;
    if (w.mode != kPutIntoArchive && w.mode != kPutLooseOnly) return endWith(w, PutInEnd::Stopped);
    if (!FileExists(w.mapFile) && w.showMessages &&
        !goOnWithout(s, "The file: " + w.mapFile + " does not exists.\r\nContinue?",
                     "Map not found!"))
        return endWith(w, PutInEnd::Stopped);
    const auto game = GetGameFolder(s);
    if (!game) return failWith(w, game.error());
    if (w.mode == kPutIntoArchive) {
        // Cut before the lookup, so the question is asked about the entry that is replaced.
        if (w.slot.size() > kSlotMaxLength) w.slot.resize(kSlotMaxLength);
        if (auto r = checkSlot(w.slot, kSlotMaxLength); !r) return failWith(w, r.error());
    } else if (auto r = checkSlot(w.slot, std::string::npos); !r) {
        return failWith(w, r.error());
    }
    if (auto r = openMap(w); !r) return failWith(w, r.error());
    const auto loose = looseTarget(*game, w.slot);
    if (!loose) return failWith(w, loose.error());
    w.game = *game;
    w.loose = *loose;
    if (w.mode == kPutLooseOnly) return Step::Next;
    w.archive = gameArchivePath(s, *game);
    // Going on without the archive could only fail again: one box says it.
    if (!FileExists(w.archive) && w.showMessages)
        return endWith(w, Message("The pff file: " + w.archive +
                                      " does not exists.\r\nGo to options and select the right "
                                      "qarn game folder.",
                                  platform::Severity::Critical, "File not found!"));
    w.pff = c.newArchive();
    return Step::Next;
}

// A file step: the archive read (waiting while another program saves it), and room on the
// disks for what follows.
Step loadForPutIn(PutInWay& w) {
    if (w.pff)
        if (auto loaded = w.pff->LoadPff(w.archive); !loaded) return failWith(w, loaded.error());
    const uint64_t size = w.mapStamp.size;
    if (!w.pff) {
        if (auto r = requireRoom(w.game, size); !r) return failWith(w, r.error());
        return Step::Next;
    }
    // The loose copy follows the save on the same disk.
    if (auto room = requireRoomFor(*w.pff, w.archive, {{w.slot, size}}, size); !room)
        return failWith(w, room.error());
    w.slotTaken = w.pff->PFFFileExists(w.slot);
    return Step::Next;
}

// A file step: the map queued under the slot and the archive saved, then the loose copy.
Step putInFiles(PutInWay& w) {
    // While the question was open the map may have been rewritten where it stands, its time set
    // back so that it looks unchanged: what goes in is checked again as it is now.
    if (auto r = checkMapHeader(*w.map, w.mapFile); !r) return failWith(w, r.error());
    if (w.pff) {
        if (auto packed = w.pff->PackFileFrom(w.map, w.mapStamp, w.mapFile, w.slot); !packed)
            return failWith(w, packed.error());
        if (auto saved = w.pff->SavePffFile(); !saved) return failWith(w, saved.error());
        w.pff.reset();
    }
    if (auto copied = copyMap(w); !copied) return failWith(w, copied.error());
    w.map.reset();
    return Step::Next;
}

// The program to run after a put-in, when one is set.
Step runAfterPutIn(PutInContext& c, PutInWay& w) {
    Services& s = c.services;
    const bool pack = w.mode == kPutIntoArchive;
    w.end = PutInEnd::Done;  // what follows on the caller's road goes on
    if (!(pack ? s.settings.getShellPack() : s.settings.getShellImPlaying())) return Step::Next;
    const std::string program = pack ? s.settings.getPackProgram() : s.settings.getPlayingProgram();
    if (!programFound(s, pack ? "put map in qarn" : "i'm already playing", program, w.showMessages))
        return endWith(w, PutInEnd::Stopped);
    // A bare name means the file in our current folder, where it was looked for above.
    std::error_code ec;
    const std::string absolute = fs::absolute(program, ec).string();
    auto started = ExecuteFile(s.runner, "open", ec ? program : absolute, {w.slot}, w.game);
    if (!started) return failWith(w, Fail(kStartFailed, started.error().text));
    return Step::Next;
}

}  // namespace

Road PutMapIn(PutInContext& c, std::shared_ptr<PutInWay> way) {
    Road road;
    road.ask([&c, way] { return preparePutIn(c, *way); });
    road.work([way] { return loadForPutIn(*way); });
    road.ask([&c, way] {
        if (way->slotTaken && !AskOverwrite(c, way->archive, way->slot))
            return endWith(*way, PutInEnd::Stopped);
        return Step::Next;
    });
    road.work([way] { return putInFiles(*way); });
    road.ask([&c, way] { return runAfterPutIn(c, *way); });
    return road;
}

std::string PutInEndText(PutInEnd end) {
    return end == PutInEnd::Done ? "Successfully packed map" : "Failed to pack map";
}

namespace {

// A zip's failure in words; the number and the procedure tell the user nothing.
Error zipWarning(const Error& e) { return Message(e.text, platform::Severity::Warning); }

// Settles what the zip gives.
Step settle(MapTake& t, Result<std::string> file) {
    t.file = std::move(file);
    t.settled = true;
    t.zip.reset();
    return Step::Next;
}

// The rows of the zip chooser: each map by its file name, or by its path inside the zip where
// another map has the same name (a/map.bms and b/map.bms), so the user sees which one goes in;
// a path the zip holds twice is told apart by the entry's number.
std::vector<PutInWindows::ZipRow> zipRows(ZipArchive& zip) {
    std::vector<PutInWindows::ZipRow> rows;
    std::map<std::string, int> names, paths;
    for (int i = 1; i <= zip.FileCount(); ++i) {
        const std::string path = zip.FileName(i);
        if (zip.IsDir(i) || platform::asciiLower(GetFileExtension(path)) != "bms") continue;
        rows.push_back({path, i});
        ++names[platform::asciiLower(GetFileName(nullptr, path, true))];
        ++paths[platform::asciiLower(path)];
    }
    for (auto& row : rows) {
        const std::string name = GetFileName(nullptr, row.text, true);
        if (paths[platform::asciiLower(row.text)] > 1)
            row.text += " (entry " + std::to_string(row.itemData) + ")";
        else if (names[platform::asciiLower(name)] == 1)
            row.text = name;
    }
    return rows;
}

// The zip's questions: whether to look inside, which map, its password. The zip's steps never
// end the road: what comes after them looks at what they settled.
Step askAboutZip(PutInContext& c, MapTake& t) {
    Services& s = c.services;
    const std::string zipPath = *t.file;
    const auto answer = s.questions.ask(
        {"Kolvane detected a zip file. Do you want to load maps that are inside the zip file?",
         kAppTitle, Icon::Question, true});
    if (answer == platform::Answer::Cancel) return settle(t, std::string());
    if (answer == platform::Answer::No) return settle(t, zipPath);
    if (!FileExists(zipPath)) return settle(t, std::string());
    const auto temp = tempFolder(s);
    if (!temp) return settle(t, zipWarning(temp.error()));
    auto zip = c.newZip();
    zip->keepMessages();  // one box says a failure, below
    if (auto read = zip->Get_Contents(zipPath); !read) return settle(t, zipWarning(read.error()));
    const int n = zip->FileCount();
    const auto rows = zipRows(*zip);
    if (rows.empty())
        return settle(t, Message("The zip file " + zipPath + " holds no maps (*.bms).",
                                 platform::Severity::Warning));
    const int32_t choice = c.windows.chooseZipEntry(rows);
    if (choice < 1 || choice > n) return settle(t, std::string());
    t.selection.assign(static_cast<size_t>(n), false);
    t.selection[static_cast<size_t>(choice - 1)] = true;
    zip->askPasswordFirst(t.selection);
    t.size = zip->FileSize(choice);
    t.temp = *temp;
    t.zip = std::move(zip);
    return Step::Next;
}

// A file step: the chosen map taken out of the zip, into a folder of this take's own, so that
// no other road (another put-in, a map info, the auto host) can empty it or put its own map of
// the same name in its place before this one is done with it.
Step extractFromZip(MapTake& t) {
    const std::string zipPath = *t.file;
    if (auto room = requireRoom(t.temp, t.size); !room) return settle(t, zipWarning(room.error()));
    auto own = WorkFolder::make(t.temp, "tempzip");
    if (!own) return settle(t, zipWarning(own.error()));
    t.folder = std::move(*own);
    const std::string folder = t.folder.path().string();
    const auto written = t.zip->UnPack(t.selection, folder);
    if (!written) return settle(t, zipWarning(written.error()));
    if (written->size() != 1 || !isInside(written->front(), folder))
        return settle(t, Message("The map was not taken out of the zip file " + zipPath +
                                     ": it was not extracted into " + folder,
                                 platform::Severity::Warning));
    return settle(t, written->front());
}

}  // namespace

Road GetFileFromZip(PutInContext& c, std::shared_ptr<MapTake> take) {
    Road road;
    road.ask([&c, take] { return take->settled ? Step::Next : askAboutZip(c, *take); });
    road.work([take] { return extractFromZip(*take); }, [take] { return !take->settled; });
    return road;
}

Result<FetchedMap> DownloadTarget(Services& s) {
    const auto temp = tempFolder(s);
    if (!temp) return temp.error();
    auto own = WorkFolder::make(*temp, "download");
    if (!own) return own.error();
    FetchedMap target((own->path() / kDownloadedMapName).string());
    target.folder = std::make_shared<const WorkFolder>(std::move(*own));
    return target;
}

Error DownloadFailed(const std::string& url, const std::string& why) {
    // Why it failed (a server's status, a cut-off transfer) is the user's next clue.
    return Message("Can't download: " + platform::urlForDisplay(url) + "\r\n" + why);
}

namespace {

// The file a path or web address stands for before a zip is looked into (a download's folder
// goes to the take), and whether it is one.
Result<std::pair<std::string, bool>> localFile(PutInContext& c, const std::string& pathOrUrl,
                                               const FetchedMap& fetched, MapTake& take) {
    Services& s = c.services;
    if (!fetched.file.empty()) {
        take.fetched = fetched.folder;
        // The reply that brought the map named it: the server is not asked again.
        const std::string name = fetched.serverName.empty() ? pathOrUrl : fetched.serverName;
        return std::pair(fetched.file, GetMapFileKind(nullptr, name) == MapFileKind::Zip);
    }
    std::string local = pathOrUrl;
    if (IsURL(pathOrUrl)) {
        const auto target = DownloadTarget(s);
        if (!target) return ErrorBox("", target.error());
        take.fetched = target->folder;
        local = target->file;
        if (const auto got = s.net.download(pathOrUrl, local); !got)
            return DownloadFailed(pathOrUrl, got.error().text);
    }
    return std::pair(local, GetMapFileKind(&s.net, pathOrUrl) == MapFileKind::Zip);
}

}  // namespace

Road GetLocalMapFile(PutInContext& c, std::string pathOrUrl, FetchedMap fetched,
                     std::shared_ptr<MapTake> take) {
    Road road;
    road.ask([&c, take, pathOrUrl = std::move(pathOrUrl), fetched = std::move(fetched)] {
        if (take->settled) return Step::Next;
        const auto local = localFile(c, pathOrUrl, fetched, *take);
        if (!local) return settle(*take, local.error());
        take->file = local->first;
        take->settled = !local->second;
        return Step::Next;
    });
    return road.then(GetFileFromZip(c, take));
}

namespace {

// The first bytes of spooled data, as many as it has up to a map's header; none when they
// cannot be read.
std::vector<uint8_t> spooledPrefix(const archives::SpooledData& data) {
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(data.size, kMapHeaderSize)));
    try {
        data.file->readAt(data.offset, bytes);
    } catch (const platform::FileError&) {
        bytes.clear();
    }
    return bytes;
}

// A file is read a piece at a time by the save, so a map of any size costs the same memory.
Result<void> packSource(GameArchive& pff, const std::string& source, const std::string& shown,
                        const std::string& entry, const std::string& archive,
                        const std::string& temp) {
    const auto opened = openSource(source);
    if (!opened) return opened.error();
    const bool mission = endsWithNoCase(entry, ".bms");
    const std::string notPacked = "it cannot be packed as " + entry;
    if (!holdsItsSize(*opened)) {
        auto spooled = spoolSource(*opened->file, shown, entry, temp);
        if (!spooled) return spooled.error();
        if (mission && !IsMap(spooledPrefix(*spooled))) return NotAMap(shown, notPacked);
        if (auto r = requireRoomFor(pff, archive, {{entry, spooled->size}}); !r) return r;
        return pff.PackSpooled(std::move(*spooled), entry);
    }
    if (mission) {
        std::vector<uint8_t> prefix(
            static_cast<size_t>(std::min<uint64_t>(opened->stamp.size, kMapHeaderSize)));
        try {
            opened->file->readAt(0, prefix);
        } catch (const platform::FileError&) {
            prefix.clear();
        }
        if (!IsMap(prefix)) return NotAMap(shown, notPacked);
    }
    if (auto r = requireRoomFor(pff, archive, {{entry, opened->stamp.size}}); !r) return r;
    return pff.PackFileFrom(opened->file, opened->stamp, source, entry);
}

// Every file of the zip goes in under its own name: what the archive or the disks cannot hold is
// refused from the sizes the zip declares, before anything is extracted. Its lists of the files
// go before the extraction begins: they would stay beside the archive's own records of them.
Result<void> requireRoomForZip(ZipArchive& zip, GameArchive& pff, const std::string& shown,
                               const std::string& archive, const std::string& temp) {
    std::vector<PlannedEntry> planned;
    std::map<std::string, std::string> byKey;  // entry key -> the file's name in the zip
    uint64_t unpacked = 0;
    for (int i = 1; i <= zip.FileCount(); ++i) {
        if (zip.IsDir(i)) continue;
        const std::string name = GetFileName(nullptr, zip.FileName(i), true);
        // A name the archive cannot store has no key; the room's check refuses it.
        const std::string key = archives::ClsPFF::EntryKey(name);
        const auto [at, added] = byKey.emplace(key, zip.FileName(i));
        if (!added && !key.empty())
            return Fail(kNameTaken, "The zip file " + shown + " holds two files named \"" + name +
                                        "\" (" + at->second + " and " + zip.FileName(i) +
                                        ") and an archive keeps one entry of a name, so nothing "
                                        "was packed.");
        planned.push_back({name, zip.FileSize(i)});
        unpacked += zip.FileSize(i);
    }
    if (planned.empty())
        return Fail(kEmptyZip,
                    "The zip file " + shown + " holds no files, so there was nothing to pack.");
    return requireRoomFor(pff, archive, planned, 0, temp, unpacked);
}

Result<void> packZip(PutInContext& c, GameArchive& pff, const std::string& source,
                     const std::string& shown, const std::string& archive,
                     const std::string& temp) {
    auto zip = c.newZip();
    if (auto read = zip->Get_Contents(source); !read) return read;
    if (auto room = requireRoomForZip(*zip, pff, shown, archive, temp); !room) return room;
    // Entries beyond what memory holds are spooled into a private file that the archive reads
    // when it is saved, so memory and open files stay bounded whatever the zip holds.
    return zip->UnPackEach(
        std::vector<bool>(static_cast<size_t>(zip->FileCount()), true), temp,
        [&](const std::string& name, ZipArchive::UnpackedFile& entry) -> Result<void> {
            const bool held = !entry.spooled.file;
            if (endsWithNoCase(name, ".bms") &&
                !(held ? IsMap(entry.bytes) : IsMap(spooledPrefix(entry.spooled))))
                return NotAMap(shown + ": " + name, "it cannot be packed as " + name);
            return held ? pff.PackFile(std::move(entry.bytes), name)
                        : pff.PackSpooled(std::move(entry.spooled), name);
        });
}

}  // namespace

PackResult packfile(PutInContext& c, std::string source, const std::string& entry,
                    std::string archive, bool isZip) {
    Services& s = c.services;
    // The entry name also names a file in the temporary folder: it must stay there.
    if (auto r = checkSlot(entry, std::string::npos); !r) return r;
    const auto temp = tempFolder(s);
    if (!temp) return temp.error();
    // What the run downloads, copies or spools lies in a folder of its own, which goes when the
    // run ends, saved or failed, with nothing of it left for the next.
    auto work = WorkFolder::make(*temp, "pack");
    if (!work) return work.error();
    const std::string own = work->path().string();
    std::optional<Error> noGame;
    auto placeholders = [&](std::string text) {
        if (text.find("%GAMEDIR%") != std::string::npos) {
            const auto game = GetGameFolder(s);
            if (!game) noGame = game.error();
            text = ReplaceAll(text, "%GAMEDIR%", game ? *game : std::string());
        }
        text = ReplaceAll(text, "%APPDIR%", s.paths.programFolder.string());
        return ReplaceAll(text, "%TEMPDIR%", SystemTempFolder());
    };
    source = placeholders(source);
    if (noGame) return *noGame;
    const std::string shown = source;
    if (IsURL(source)) {
        const std::string downloaded = own + "/" + entry;
        if (const auto got = s.net.download(source, downloaded); !got)
            // Why it failed is said where the admin sees it, not only in the log.
            return Fail(kDownloadFailed, "Unable to download " + platform::urlForDisplay(source) +
                                             "\r\n" + got.error().text);
        source = downloaded;
    }
    archive = placeholders(archive);
    if (noGame) return *noGame;
    auto pff = c.newArchive();
    if (auto loaded = pff->LoadPff(archive); !loaded) return loaded;
    if (!isZip) {
        if (auto r = packSource(*pff, source, shown, entry, archive, own); !r) return r;
    } else if (auto r = packZip(c, *pff, source, shown, archive, own); !r) {
        return r;
    }
    return pff->SavePffFile();
}

Error PackFailureBox(const Error& failure) {
    // A failed download says the address and why, as it is; any other failure is the error box.
    if (failure.code == kDownloadFailed) return Message(failure.text);
    return ErrorBox("packfile ", failure);
}

}  // namespace questral
