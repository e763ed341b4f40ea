#include "MapPictures.h"

#include <atomic>
#include <fstream>
#include <system_error>

#include "platform/CaseBlindPath.h"
#include "questral/core/FileNames.h"
#include "questral/core/Files.h"
#include "questral/core/Texts.h"

namespace questral {
namespace fs = std::filesystem;

std::string MapPictureSource(Services& s, const std::string& mapPath) {
    std::string key = mapPath;
    if (platform::asciiLower(GetFileExtension(mapPath)).find("zip") != std::string::npos)
        key = ReplaceAll(key, ".zip", ".bms");
    std::string raw = s.settings.image(key);
    if (raw.empty()) {
        // With its "/" turned into "\" a web address is a web address no more: the server is
        // never asked for this name.
        const std::string key2 =
            GetFileName(nullptr, ReplaceAll(ReplaceAll(key, "/", "\\"), "%20", " "), true);
        raw = s.settings.image(key2);
    }
    return raw;
}

std::string MapPictureFile(Services& s, const std::string& mapPath, std::string& raw) {
    raw = MapPictureSource(s, mapPath);
    return !IsURL(raw) && FileExists(raw) ? raw : std::string();
}

MapPictureFetch::MapPictureFetch(Services& s) : s_(s) {}

// The picture goes with the window that showed it.
MapPictureFetch::~MapPictureFetch() {
    job_.reset();
    std::error_code ec;
    if (!file_.empty()) fs::remove(file_, ec);
}

void MapPictureFetch::Cancel() { job_.reset(); }

std::string MapPictureFetch::GetMapPath(const std::string& mapPath, Done done) {
    Cancel();
    std::string raw;
    const std::string file = MapPictureFile(s_, mapPath, raw);
    if (!IsURL(raw)) {
        done(file, raw);
        return raw;
    }
    if (file_.empty()) {
        static std::atomic<int> next{0};
        file_ = GetSpecialFolder(s_.paths, ShellFolder::Temporary) + "preview-" +
                std::to_string(++next) + ".jpg";
    }
    // The picture of the map before must not stand in for this one's.
    std::error_code ec;
    fs::remove(file_, ec);
    platform::DownloadHandlers handlers;
    handlers.finished = [this, raw, done = std::move(done)](const platform::DownloadEnd& end) {
        // The handler may start the next fetch or let this object go: the job goes last.
        const auto ended = std::move(job_);
        done(end.ok && FileExists(file_) ? file_ : std::string(), raw);
    };
    job_ = s_.net.startDownload(raw, file_, std::move(handlers));
    return raw;
}

int GetImageType(const std::string& file) {
    if (!FileExists(file)) return 0;
    std::ifstream in(file, std::ios::binary);
    unsigned char b[3] = {0, 0, 0};
    in.read(reinterpret_cast<char*>(b), 3);
    if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return 1;
    if (b[0] == 0x89 && b[1] == 'P' && b[2] == 'N') return 8;
    if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F') return 2;
    if (b[0] == 'B' && b[1] == 'M') return 4;
    return 255;
}

}  // namespace questral
