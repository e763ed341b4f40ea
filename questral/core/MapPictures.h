#pragma once
// The preview picture the settings give a map, a file or a web address fetched in the
// background, and the kind of a picture file.

#include <functional>
#include <memory>
#include <string>

#include "platform/Net.h"
#include "questral/core/Services.h"

namespace questral {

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

// Image kinds: 0 missing, 1 JPEG, 2 GIF, 4 BMP, 8 PNG, 255 other.
int GetImageType(const std::string& file);

}  // namespace questral
