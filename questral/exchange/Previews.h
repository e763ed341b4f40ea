#pragma once
// Preview pictures of maps: the link from a map to its picture (settings section IMAGE), the
// picture search of the map center and what the preview windows store. Pictures a user pastes
// or picks are written into the picture folder under names made safe here; pictures only looked
// at stay in the run's private folder.

#include <functional>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "questral/core/Services.h"

namespace questral::exchange {

// The settings key of a map's picture: its full path or its file name alone; when the file
// name's extension holds "zip" (any case), every ".zip" becomes ".bms", so a zipped map and
// the same map extracted share their picture.
std::string MapLinkKey(const std::string& mapPath, bool fullPath);

// The map center's search pattern for a map name: each digit d becomes "%d%", the characters
// ? ' * \ / [ ] " go, and so do blanks around it.
std::string MakeSearchPattern(const std::string& name);

// One picture the search found: its address and the row the list shows.
struct PreviewRow {
    std::string address;  // as the reply gave it, without a trailing CR
    std::string text;     // the file name, up to a "?", with "%20" shown as a blank
};
// The rows of a search reply; none for "" or "no map".
std::vector<PreviewRow> ParsePreviewReply(const std::string& reply);

// The name pictures of a map are stored under: its file name without the extension (when it
// has one), reduced to a safe file name; "" when nothing usable is left.
std::string PictureBaseName(const std::string& mapPath);

// Where a pasted picture of the map goes: "<folder>/<map file name>.bmp"; "" when the map has
// no usable file name.
std::string PastedPictureTarget(const std::string& folder, const std::string& mapPath);

// Failed is the window's own: a store that failed returns the message that says why.
enum class PictureSave { Stored, Declined, Failed };

// The preview manager's Update: a pasted picture (`image` empty) is written by `writeBmp`
// (which returns "" or why it failed) as "<IMAGEPATH>/<map file name>.bmp", asking before an
// existing file is replaced; then the link IMAGE/<key> = image is stored. `image` becomes the
// picture's path once it is written. Stored or Declined; a failure is the message that says
// why, for the window to show.
platform::Result<PictureSave> UpdatePictureLink(
    Services& s, const std::string& mapName, std::string& image, bool fullPath,
    const std::function<std::string(const std::string&)>& writeBmp);

// The picture folder: LAUNCHER/IMAGEPATH, without a trailing separator.
std::string PictureFolder(Services& s);

}  // namespace questral::exchange
