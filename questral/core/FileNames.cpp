/*
 * Works on names of files, folders and addresses: the last part of a path or address, its parent
 * and extension, whether it is a downloadable address, and the special and user-chosen folders.
 * GetMapFileKind builds on GetFileName with asking allowed, so it can wait for the server as that
 * does. The folder helpers end every non-empty result with "/" through withTrailingSlash.
 */
#include "FileNames.h"

#include <cstdlib>

#include "platform/CaseBlindPath.h"
#include "questral/core/Failures.h"

namespace questral {

namespace {

std::string withTrailingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder;
}

}  // namespace

std::string GetFileName(platform::Net* net, const std::string& pathOrUrl, bool noAsk) {
    if (!IsURL(pathOrUrl)) {
        const size_t cut = pathOrUrl.find_last_of("/\\");
        return cut == std::string::npos ? pathOrUrl : pathOrUrl.substr(cut + 1);
    }
    size_t cut = pathOrUrl.rfind('/');
    if (cut == std::string::npos) cut = pathOrUrl.rfind('\\');
    size_t end = pathOrUrl.size();  // one past the last character taken
    const size_t q = pathOrUrl.rfind('?');
    if (q != std::string::npos && (cut == std::string::npos || q > cut)) end = q;
    if (!noAsk && net) {
        std::string answer = net->serverFileName(pathOrUrl);
        // A non-empty server answer wins over the name in the address.
        if (!answer.empty()) return answer;
    }
    const size_t from = cut == std::string::npos ? 0 : cut + 1;
    return end > from ? pathOrUrl.substr(from, end - from) : std::string();
}

platform::Result<std::string> ParentFolder(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    // "a.bms" has no separator and fails with kErrInvalidCall; "/a.bms" gives "".
    if (cut == std::string::npos)
        return Fail(platform::kErrInvalidCall, "Invalid procedure call or argument");
    return path.substr(0, cut);
}

MapFileKind GetMapFileKind(platform::Net* net, const std::string& path) {
    const std::string name = platform::asciiLower(GetFileName(net, path, false));
    // Names under four characters are Other; the test is case-blind, so "A.BMS" is a map.
    if (name.size() < 4) return MapFileKind::Other;
    const std::string tail = name.substr(name.size() - 4);
    return tail == ".bms"   ? MapFileKind::Map
           : tail == ".zip" ? MapFileKind::Zip
                            : MapFileKind::Other;
}

std::string GetFileExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool IsURL(const std::string& text) {
    // Only what is downloaded is a web address. Any other "scheme:" text is a local name on
    // Linux, where "fort:v2.bms" is a valid file name.
    const size_t colon = text.find("://");
    if (colon == std::string::npos) return false;
    const std::string scheme = platform::asciiLower(text.substr(0, colon));
    return scheme == "http" || scheme == "https" || scheme == "ftp";
}

bool IsWebAddress(const std::string& text) {
    const std::string lower = platform::asciiLower(text.substr(0, 8));
    return (lower.rfind("http://", 0) == 0 && text.size() > 7) ||
           (lower.rfind("https://", 0) == 0 && text.size() > 8);
}

std::string BrowseForFolder(Questions& questions, const std::string& prompt, ShellFolder root,
                            const std::string& rootPath) {
    std::string start = root == ShellFolder::Given ? rootPath : std::string();
    auto chosen = questions.chooseFolder(prompt, start);
    // A cancel or an empty choice gives "", never "/".
    if (!chosen || chosen->empty()) return {};
    std::string f = *chosen;
    StripNulls(f);
    return withTrailingSlash(f);
}

std::string GetSpecialFolder(const platform::Paths& paths, ShellFolder folder) {
    switch (folder) {
        case ShellFolder::Temporary:
            // An unset temporary folder gives "" rather than "/".
            return paths.tempFolder.empty() ? std::string()
                                            : withTrailingSlash(paths.tempFolder.string());
        case ShellFolder::Documents: {
            const char* home = std::getenv("HOME");
            // HOME unset or empty gives "".
            return home && *home ? withTrailingSlash(home) : std::string();
        }
        case ShellFolder::Computer:
            return "/";
        case ShellFolder::Given:
            break;
    }
    return {};
}

void StripNulls(std::string& text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
}

}  // namespace questral
