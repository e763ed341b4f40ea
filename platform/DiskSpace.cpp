/*
 * Asks the system about free room, disks and file size limits, and words sizes for messages.
 */
#include "DiskSpace.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

std::optional<uint64_t> bytesFree(const std::filesystem::path& path) {
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) != 0) return std::nullopt;
    // f_bavail counts the blocks left to unprivileged users, in units of f_frsize, so the product
    // is in bytes.
    return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
}

bool sameDisk(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

std::string sizeText(uint64_t bytes) {
    std::string digits = std::to_string(bytes);
    // Inserts a comma every three digits from the right, so 3221225472 becomes 3,221,225,472.
    for (size_t at = digits.size(); at > 3;) {
        at -= 3;
        digits.insert(at, ",");
    }
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) return digits + (bytes == 1 ? " byte" : " bytes");
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    // Divides by 1024 until the value is below 1024 or the unit is TB, the last one. For example,
    // 3221225472 / 1024 is 3145728 KB, then 3072 MB, then 3.0 GB.
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char rounded[32];
    std::snprintf(rounded, sizeof rounded, "%.1f %s", value, units[unit]);
    return digits + " bytes (" + rounded + ")";
}

std::string fileErrorText(int error) {
    std::string text = std::strerror(error);
    if (error != EFBIG) return text;
    rlimit limit{};
    // Only a finite soft limit on file size is named; without one, EFBIG is put down to the file
    // system.
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return text + " (this run may write files of at most " + sizeText(limit.rlim_cur) +
               ": its file size limit, ulimit -f)";
    return text + " (larger than the file system there holds)";
}

}  // namespace platform
