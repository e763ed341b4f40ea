#pragma once
// The launcher's desktop files, carried inside the program from the same sources the install step
// installs (platform/data): the MIME package and the desktop entry, whose Exec line names
// "questral" until it is written for a program's real place.

#include <span>
#include <string_view>

namespace platform {

struct ShippedFile {
    const char* name;  // "questral.xml", "questral.desktop"
    std::span<const unsigned char> bytes;
};

std::span<const ShippedFile> shippedDesktopFiles();

// The bytes of one of them by name; empty for a name the build does not carry.
std::string_view shippedDesktopFile(std::string_view name);

}  // namespace platform
