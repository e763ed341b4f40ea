#pragma once
// Stand-ins for the archive classes and the two windows of the put-in road.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "TestWorld.h"
#include "platform/AtomicFile.h"
#include "platform/CaseBlindPath.h"
#include "questral/core/PutIn.h"

namespace testworld {

// A toy archive kept in a file as "PFF3" and (name, size, bytes) records; case-blind names.
class FakeArchive final : public questral::GameArchive {
public:
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // The entries of a toy archive; nullopt for any other file.
    static std::optional<Entries> parse(const fs::path& file) {
        const std::string s = slurp(file);
        if (s.rfind("PFF3\n", 0) != 0) return std::nullopt;
        Entries e;
        size_t at = 5;
        while (at < s.size()) {
            const size_t nl = s.find('\n', at), nl2 = s.find('\n', nl + 1);
            const size_t n = std::stoul(s.substr(nl + 1, nl2 - nl - 1));
            e.emplace_back(s.substr(at, nl - at), s.substr(nl2 + 1, n));
            at = nl2 + 1 + n;
        }
        return e;
    }
    static Entries read(const fs::path& file) { return parse(file).value_or(Entries()); }
    static void write(const fs::path& file, const Entries& e) {
        std::string s = "PFF3\n";
        for (const auto& [name, bytes] : e)
            s += name + "\n" + std::to_string(bytes.size()) + "\n" + bytes;
        platform::writeFileAtomic(file, s);
    }
    static std::string entry(const fs::path& file, const std::string& name) {
        for (const auto& [n, b] : read(file))
            if (platform::equalsNoCase(n, name)) return b;
        return "<none>";
    }

    platform::Result<void> LoadPff(const std::string& path) override {
        if (beforeLoad) beforeLoad();
        auto parsed = parse(path);
        if (!parsed) return notLoaded();
        entries_ = std::move(*parsed);
        path_ = path;
        return {};
    }
    bool PFFFileExists(const std::string& name) override {
        for (const auto& e : entries_)
            if (platform::equalsNoCase(e.first, name)) return true;
        return false;
    }
    platform::Result<void> PackFile(std::vector<uint8_t>&& bytes,
                                    const std::string& name) override {
        if (path_.empty()) return notLoaded();
        if (name.size() > 16) return platform::Error{1032, "File name too long.", {}};
        for (auto& e : entries_)
            if (platform::equalsNoCase(e.first, name)) {
                e.second = asText(bytes);
                return {};
            }
        entries_.emplace_back(name, asText(bytes));
        return {};
    }
    platform::Result<void> PackFileFrom(std::shared_ptr<const platform::RandomAccessFile> file,
                                        const platform::RandomAccessFile::Stamp& stamp,
                                        const std::string&, const std::string& name) override {
        std::vector<uint8_t> bytes(stamp.size);
        file->readAt(0, bytes);
        return PackFile(std::move(bytes), name);
    }
    platform::Result<void> PackSpooled(questral::archives::SpooledData data,
                                       const std::string& name) override {
        std::vector<uint8_t> bytes(data.size);
        data.file->readAt(data.offset, bytes);
        return PackFile(std::move(bytes), name);
    }
    platform::Result<void> SavePffFile() override {
        if (path_.empty()) return notLoaded();
        write(path_, entries_);
        return {};
    }
    // The file as it would be written, with room for one copy of it while it saves.
    platform::Result<questral::SaveRoom> RoomFor(
        const std::vector<questral::PlannedEntry>& planned) override {
        if (path_.empty()) return notLoaded();
        if (beforeRoom) beforeRoom();
        questral::SaveRoom room;
        room.size = room.finalSize = fs::file_size(path_);
        for (const auto& p : planned) room.finalSize += p.name.size() + p.size + 8;
        room.peakSize = 2 * room.finalSize;
        return room;
    }

    // Runs as the archive is loaded (where a put-in waits for another program's save): a test
    // walks another road there.
    std::function<void()> beforeLoad;
    // Runs as the room for a pack is reckoned, after its source was checked: a test swaps the
    // source there.
    std::function<void()> beforeRoom;

private:
    static platform::Error notLoaded() { return {1031, "No pff file loaded.", {}}; }
    std::string path_;
    Entries entries_;
};

class FakeZip final : public questral::ZipArchive {
public:
    struct Entry {
        std::string name;
        std::string bytes;
        bool dir = false;
    };
    // `zips` is keyed by canonical path.
    explicit FakeZip(std::map<std::string, std::vector<Entry>>& zips) : zips_(zips) {}
    platform::Result<void> Get_Contents(const std::string& path) override {
        auto it = zips_.find(fs::weakly_canonical(path).string());
        if (it == zips_.end()) return platform::Error{53, "File not found", {}};
        entries_ = it->second;
        return {};
    }
    int FileCount() override { return static_cast<int>(entries_.size()); }
    std::string FileName(int i) override { return entries_.at(i - 1).name; }
    bool IsDir(int i) override { return entries_.at(i - 1).dir; }
    uint64_t FileSize(int i) override { return entries_.at(i - 1).bytes.size(); }
    platform::Result<std::vector<std::string>> UnPack(const std::vector<bool>& sel,
                                                      const std::string& folder) override {
        if (beforeUnPack) beforeUnPack();
        std::vector<std::string> out;
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (!sel[i]) continue;
            fs::path p = fs::path(folder) / entries_[i].name;
            if (entries_[i].dir) {
                fs::create_directories(p);
                continue;
            }
            spit(p, entries_[i].bytes);
            out.push_back(p.string());
        }
        return out;
    }

    platform::Result<void> UnPackEach(const std::vector<bool>& sel, const std::string& folder,
                                      const FileTaker& take) override {
        // Every file comes spooled, one behind the other, as big ones do from the real reader.
        std::shared_ptr<platform::RandomAccessFile> spool =
            platform::RandomAccessFile::createUnnamed(folder);
        uint64_t end = 0;
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (!sel[i] || entries_[i].dir) continue;
            const std::string& bytes = entries_[i].bytes;
            spool->writeAt(end,
                           std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
            UnpackedFile entry{{}, {spool, end, bytes.size(), 0}};
            end += bytes.size();
            const auto taken = take(fs::path(entries_[i].name).filename().string(), entry);
            if (!taken) return taken;
        }
        return {};
    }

    // Runs as an extraction begins: a test holds it there.
    std::function<void()> beforeUnPack;

private:
    std::map<std::string, std::vector<Entry>>& zips_;
    std::vector<Entry> entries_;
};

class FakeWindows final : public questral::PutInWindows {
public:
    OverwriteAnswer askOverwrite(const std::string& warning, const std::string& archiveName,
                                 const std::string& slot, bool) override {
        overwriteAsked.push_back(warning + "|" + archiveName + "|" + slot);
        if (whileAsked) whileAsked();
        return overwrite;
    }
    int32_t chooseZipEntry(const std::vector<ZipRow>& rows) override {
        zipRows = rows;
        ++zipShown;
        if (whileChoosing) whileChoosing();
        for (const auto& r : rows)
            if (!zipChoiceText.empty() && r.text == zipChoiceText) return r.itemData;
        return zipChoice;
    }
    OverwriteAnswer overwrite{true, false};
    // Runs while the overwrite question is open: a test changes files there.
    std::function<void()> whileAsked;
    std::vector<std::string> overwriteAsked;
    std::function<void()> whileChoosing;  // runs while the zip's maps are shown
    std::vector<ZipRow> zipRows;
    int zipShown = 0;
    int32_t zipChoice = -1;
    std::string zipChoiceText;  // when set, the row with this text is chosen
};

// A world with the put-in road wired to the stand-ins.
struct PutInWorld : World {
    std::map<std::string, std::vector<FakeZip::Entry>> zips;
    FakeWindows windows;
    questral::PutInContext context{services, windows,
                                   [] { return std::make_unique<FakeArchive>(); },
                                   [this] { return std::make_unique<FakeZip>(zips); }};
};

// The put-in roads walked here, as a caller without a window walks them, each giving what its
// road left: how the put-in ended (with `slot` as the road cut it), the map file taken.
inline platform::Result<questral::PutInEnd> putMapIn(questral::PutInContext& c,
                                                     const std::string& mapFile, std::string& slot,
                                                     int mode, bool showMessages) {
    auto way = std::make_shared<questral::PutInWay>();
    way->mapFile = mapFile;
    way->slot = slot;
    way->mode = mode;
    way->showMessages = showMessages;
    questral::PutMapIn(c, way).walk();
    slot = way->slot;
    return way->end;
}
inline questral::MapTake fileFromZip(questral::PutInContext& c, const std::string& zip) {
    auto take = std::make_shared<questral::MapTake>();
    take->file = zip;
    questral::GetFileFromZip(c, take).walk();
    return std::move(*take);
}
inline questral::MapTake localMapFile(questral::PutInContext& c, const std::string& pathOrUrl) {
    auto take = std::make_shared<questral::MapTake>();
    questral::GetLocalMapFile(c, pathOrUrl, {}, take).walk();
    return std::move(*take);
}

// What a window does with a result of the logic: a failure is shown, as the user sees it; the
// value is handed on, or `none` after a failure.
template <class T>
T shown(World& w, const platform::Result<T>& result, T none = T()) {
    if (!result) {
        platform::show(w.prompts, result.error());
        return none;
    }
    return *result;
}
// The same for a put-in: true when the map went in.
inline bool shown(World& w, const platform::Result<questral::PutInEnd>& end) {
    return shown(w, end, questral::PutInEnd::Stopped) == questral::PutInEnd::Done;
}
// The same for a pack run: true when it saved; the reason the log gives, when it did not.
inline bool shown(World& w, const questral::PackResult& packed, std::string* reason = nullptr) {
    if (packed) return true;
    if (reason) *reason = packed.error().text;
    platform::show(w.prompts, questral::PackFailureBox(packed.error()));
    return false;
}

// Runs `work` on a thread of its own and tells whether it ended without a writer on the pipe at
// `pipe`. Should it wait there for one, the watchdog comes as a writer that writes nothing, as
// often as it must, so that a wait fails the test instead of holding it forever.
inline bool endsWithoutAWriter(const fs::path& pipe, const std::function<void()>& work) {
    std::promise<void> done;
    auto ended = done.get_future();
    std::thread worker([&] {
        work();
        done.set_value();
    });
    const bool waited = ended.wait_for(std::chrono::seconds(30)) != std::future_status::ready;
    while (ended.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0)
            ::close(writer);
    worker.join();
    return !waited;
}

}  // namespace testworld
