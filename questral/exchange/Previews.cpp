/*
 * Turns map paths into settings keys, search patterns and picture file names, and parses the map
 * center's picture search reply. UpdatePictureLink brings these together: it gets the picture
 * folder, builds the pasted picture's target, has the caller's writeBmp write it, and then stores
 * the link under MapLinkKey in section IMAGE.
 */
#include "questral/exchange/Previews.h"

#include <cctype>
#include <system_error>

#include "platform/CaseBlindPath.h"
#include "platform/Net.h"
#include "questral/core/FileNames.h"
#include "questral/core/Texts.h"

namespace questral::exchange {

using platform::Icon;
using platform::Severity;

std::string MapLinkKey(const std::string& mapPath, bool fullPath) {
    // The zip test lowercases only the extension of the file name. This holds even when the key is
    // the full path, so folder names never trigger it.
    std::string key = fullPath ? mapPath : GetFileName(nullptr, mapPath, true);
    if (platform::asciiLower(GetFileExtension(GetFileName(nullptr, mapPath, true))).find("zip") !=
        std::string::npos)
        key = ReplaceAll(key, ".zip", ".bms");
    return key;
}

std::string MakeSearchPattern(const std::string& name) {
    std::string out;
    for (char c : name) {
        // Each digit is wrapped on its own, so "Map12" becomes "Map%1%%2%".
        if (std::isdigit(static_cast<unsigned char>(c))) {
            out += '%';
            out += c;
            out += '%';
        } else if (std::string_view("?'*\\/[]\"").find(c) == std::string_view::npos) {
            out += c;
        }
    }
    // Only blanks are trimmed, and only at the ends; an empty or all-blank result gives "".
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::vector<PreviewRow> ParsePreviewReply(const std::string& reply) {
    std::vector<PreviewRow> rows;
    if (reply.empty() || reply == "no map") return rows;
    size_t at = 0;
    // The `<=` still reads a last line that has no newline. A reply that ends in "\n" also yields
    // a final row with an empty address: for "a\n" the rows are "a" and "".
    while (at <= reply.size()) {
        size_t end = reply.find('\n', at);
        if (end == std::string::npos) end = reply.size();
        std::string address = reply.substr(at, end - at);
        if (!address.empty() && address.back() == '\r') address.pop_back();
        at = end + 1;
        std::string name = address;
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos) name = name.substr(slash + 1);
        const size_t query = name.find('?');
        if (query != std::string::npos) name.resize(query);
        rows.push_back({address, ReplaceAll(name, "%20", " ")});
    }
    return rows;
}

std::string PictureBaseName(const std::string& mapPath) {
    std::string name = GetFileName(nullptr, mapPath, true);
    const size_t dot = name.rfind('.');
    // `dot > 0` keeps a name such as ".bms" whole instead of cutting it down to nothing.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return platform::safeBaseName(name);
}

std::string PastedPictureTarget(const std::string& folder, const std::string& mapPath) {
    const std::string name = platform::safeBaseName(GetFileName(nullptr, mapPath, true));
    if (name.empty()) return {};
    return folder + "/" + name + ".bmp";
}

std::string PictureFolder(Services& s) {
    std::string folder = s.settings.getImagePath();
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}

platform::Result<PictureSave> UpdatePictureLink(
    Services& s, const std::string& mapName, std::string& image, bool fullPath,
    const std::function<std::string(const std::string&)>& writeBmp) {
    // Only an empty `image` means a pasted picture. Otherwise the path the caller gave is linked
    // as it is.
    if (image.empty()) {
        const std::string target = PastedPictureTarget(PictureFolder(s), mapName);
        if (target.empty())
            return Message("Choose a map before saving its picture.", Severity::Information);
        std::error_code ec;
        // With an error code, a failed check counts as "not there", so no question is asked.
        if (std::filesystem::exists(target, ec) &&
            !s.questions.yes({"This screen shot already exists do you want to overwrite the file " +
                                  target + "?",
                              kAppTitle, Icon::Question}))
            return PictureSave::Declined;
        const std::string error = writeBmp(target);
        if (!error.empty())
            return Message("The picture could not be saved to " + target + ": " + error,
                           Severity::Warning);
        // `image` changes only after writeBmp succeeds, so a declined or failed save leaves the
        // caller's value empty.
        image = target;
    }
    const auto written = s.settings.write("IMAGE", MapLinkKey(mapName, fullPath), image);
    if (!written)
        return Message("The picture link could not be saved: " + written.error().text,
                       Severity::Warning);
    return PictureSave::Stored;
}

}  // namespace questral::exchange
