/*
 * Helpers shared by the transfers: server-given names are reduced to safe base names, failures are
 * put into words, passwords in addresses are masked, headers are looked up by name in any case,
 * reply heads are parsed line by line, and an outside network interface is looked for.
 * ReplyHead::line keeps state across calls. `bytes_` counts every head and trailer of one answer,
 * and `section_` counts the current head or trailer run. `complete_` marks that the blank line
 * after a status line came. windowsShown only reads the probe pointer that setWindowsShownProbe
 * stores.
 */
#include "Net.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>

#include "CaseBlindPath.h"

namespace platform {

Error downloadFailure(std::string why) { return Error{0, std::move(why), {}, Severity::Warning}; }

// Example: "../a\b:c " is cut after the last backslash to "b:c ", loses the colon and then the
// trailing blank, and gives "bc".
std::string safeBaseName(std::string_view name) {
    const size_t cut = name.find_last_of("/\\");
    if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
    std::string out;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '"' || c == ':') continue;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    while (!out.empty() && out.front() == ' ') out.erase(out.begin());
    // Either name would mean the folder itself or its parent.
    if (out == "." || out == "..") return {};
    return out;
}

std::string fileNameFromContentDisposition(std::string_view header) {
    const std::string low = asciiLower(header);
    const size_t at = low.find("; filename=");
    if (at == std::string::npos) return {};
    // 11 is the length of "; filename=".
    std::string_view rest = header.substr(at + 11);
    // A quoted value runs to the next quote and may hold ';'. An unquoted one stops at the next
    // ';'. Example: `attachment; filename="a b.zip"` gives "a b.zip".
    if (!rest.empty() && rest.front() == '"') {
        rest.remove_prefix(1);
        rest = rest.substr(0, rest.find('"'));
    } else {
        rest = rest.substr(0, rest.find(';'));
    }
    return safeBaseName(rest);
}

namespace {
bool isSuccess(int status) { return status >= 200 && status <= 299; }

std::string errorPage(int status, const std::string& reason) {
    return "The server answered " + std::to_string(status) + (reason.empty() ? "" : " " + reason);
}
}  // namespace

std::string failureText(const DownloadEnd& end) {
    if (end.ok) return {};
    // A non-2xx status gets the error page. A failure with status 0 or a 2xx keeps the transport's
    // own words.
    return end.statusCode != 0 && !isSuccess(end.statusCode) ? errorPage(end.statusCode, end.status)
                                                             : end.status;
}

std::string failureText(const HttpResponse& response) {
    if (!response.ok) return response.error;
    return isSuccess(response.status) ? std::string()
                                      : errorPage(response.status, response.statusText);
}

bool isFetchableUrl(std::string_view url) {
    const std::string low = asciiLower(url.substr(0, 8));
    return low.starts_with("http://") || low.starts_with("https://");
}

std::string headerValue(const std::vector<std::pair<std::string, std::string>>& headers,
                        std::string_view name) {
    const std::string want = asciiLower(name);
    for (const auto& [k, v] : headers)
        if (asciiLower(k) == want) return v;
    return {};
}

std::string urlForDisplay(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::string(url);
    const size_t start = scheme + 3;
    // The authority ends at the first '/', '?' or '#'. An '@' after that belongs to the path and
    // is never taken for a user part.
    const size_t end = std::min(url.find_first_of("/?#", start), url.size());
    const size_t at = url.substr(0, end).rfind('@');
    if (at == std::string_view::npos || at < start) return std::string(url);
    const size_t colon = url.substr(0, at).find(':', start);
    if (colon == std::string_view::npos) return std::string(url);
    return std::string(url.substr(0, colon + 1)) + "***" + std::string(url.substr(at));
}

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

bool ReplyHead::line(std::string_view text) {
    const bool statusLine = text.size() >= 5 && asciiLower(text.substr(0, 5)) == "http/";
    if (statusLine) {
        // After a final head, a head is the answer to the next request (a redirect's).
        if (complete_ && status_ >= 200) bytes_ = 0;
        section_ = 0;
    }
    const auto size = static_cast<long long>(text.size());
    bytes_ += size;
    section_ += size;
    if (bytes_ > kMaxBytes) {
        // The parts are taken to be many small ones when the current part holds at most half the
        // total. Example: a 10K section at 262K in all sets endless_.
        endless_ = section_ * 2 <= bytes_;
        return false;
    }
    const std::string_view bare = trimmed(text);
    if (statusLine) {
        headers_.clear();
        reason_.clear();
        complete_ = false;
        status_ = 0;
        // "HTTP/1.1 404 Not Found"; HTTP/2 gives no reason.
        std::string_view rest = bare.substr(std::min(bare.find(' '), bare.size()));
        rest = trimmed(rest);
        const size_t space = std::min(rest.find(' '), rest.size());
        for (char c : rest.substr(0, space)) {
            // A fourth digit or a non-digit leaves status 0.
            if (c < '0' || c > '9' || status_ > 99) {
                status_ = 0;
                break;
            }
            status_ = status_ * 10 + (c - '0');
        }
        reason_ = std::string(trimmed(rest.substr(space)));
        return true;
    }
    if (complete_) return true;  // a trailer
    if (bare.empty()) {
        // A blank line before any usable status line ends nothing.
        complete_ = status_ != 0;
        if (complete_) section_ = 0;  // what follows are trailers or the next head
        return true;
    }
    if ((text.front() == ' ' || text.front() == '\t') && !headers_.empty()) {
        std::string& value = headers_.back().second;
        if (!value.empty()) value += ' ';
        value += bare;
        return true;
    }
    const size_t colon = bare.find(':');
    // A line with an empty name or no colon is dropped, and the reply goes on.
    if (colon == std::string_view::npos || colon == 0) return true;  // not a header: left out
    headers_.emplace_back(std::string(trimmed(bare.substr(0, colon))),
                          std::string(trimmed(bare.substr(colon + 1))));
    return true;
}

std::string HttpResponse::header(std::string_view name) const { return headerValue(headers, name); }

namespace {
bool (*windowsShownProbe)() = nullptr;
}  // namespace

void setWindowsShownProbe(bool (*probe)()) { windowsShownProbe = probe; }

// With no probe set, the answer is false.
bool windowsShown() { return windowsShownProbe && windowsShownProbe(); }

bool hasOutsideInterface() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool found = false;
    // The walk stops at the first match.
    for (const ifaddrs* i = list; i && !found; i = i->ifa_next) {
        const unsigned flags = i->ifa_flags;
        // Only IPv4 and IPv6 addresses count. An interface that is up but has no address of either
        // family does not count.
        found = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK) &&
                i->ifa_addr &&
                (i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6);
    }
    ::freeifaddrs(list);
    return found;
}

}  // namespace platform
