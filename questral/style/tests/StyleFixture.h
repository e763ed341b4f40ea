#pragma once
// Style files written by our PFF writer for the style tests, and the shipped demo styles.

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "questral/archives/ClsPFF.h"

namespace questral::style::testing {

// Writes a style archive holding the given entries; returns its path.
inline std::string WriteStyle(const QTemporaryDir& dir, const std::string& file,
                              const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string path = dir.filePath(QString::fromStdString(file)).toStdString();
    archives::ClsPFF pff;
    pff.NewPffFile(path);
    for (const auto& [name, text] : entries)
        if (!pff.PackFile(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                          name))
            std::abort();
    if (!pff.SavePffFile()) std::abort();
    return path;
}

// The demo styles the build packs from tools/styles.
inline std::string ShippedStyle(const std::string& name) {
    const char* bin = std::getenv("QARN_BINARY_DIR");
    return (std::filesystem::path(bin ? bin : ".") / "styles" / (name + ".stl")).string();
}

}  // namespace questral::style::testing
