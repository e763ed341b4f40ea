/*
 * Looks up a carried desktop file by exact name, with a linear search over shippedDesktopFiles().
 */
#include "DesktopFiles.h"

namespace platform {

std::string_view shippedDesktopFile(std::string_view name) {
    for (const auto& f : shippedDesktopFiles())
        if (name == f.name) return {reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size()};
    return {};
}

}  // namespace platform
