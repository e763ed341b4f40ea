#pragma once
// The editor's data files as the build made them (text.bin, Kv3items.bin, sunsets.def), carried
// inside the launcher so that it can put them into a game folder that lacks them.

#include <span>

namespace qarnedit {

struct ShippedFile {
    const char* name;  // as the file is written into the game folder ("TEXT.BIN")
    std::span<const unsigned char> bytes;
};

// TEXT.BIN, Kv3items.bin and SUNSETS.DEF, in that order.
std::span<const ShippedFile> shippedEditorFiles();

}  // namespace qarnedit
