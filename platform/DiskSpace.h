#pragma once
// How much room a disk has, said in the words a message to the user takes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The bytes an ordinary user may still write on the disk that holds `path` (a file or a folder);
// nullopt when that cannot be asked.
std::optional<uint64_t> bytesFree(const std::filesystem::path& path);

// True when `a` and `b` lie on the same disk (file system), so what is written to one takes room
// from the other.
bool sameDisk(const std::filesystem::path& a, const std::filesystem::path& b);

// "3,221,225,472 bytes (3.0 GB)": the exact count for whoever checks it, and a rounded one in
// the binary units file managers show.
std::string sizeText(uint64_t bytes);

// What a file operation that failed with `error` (an errno value) met, in words: the system's,
// and for a file that would grow too large, the limit it ran into, so a full disk and a file
// size limit (ulimit -f) read alike on every road that writes.
std::string fileErrorText(int error);

}  // namespace platform
