/*
 * Finds a helper library's entry point by loading the library from one of two fixed folders.
 */
#include "platform/HelperLibrary.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/Paths.h"

namespace platform {

void* HelperLibraryEntry(const char* file, const char* entry, bool shared) {
    const std::filesystem::path folder = runningProgramFolder();
    for (const auto& path : {folder / file, folder.parent_path() / "libexec" / "questral" / file}) {
        void* library = ::dlopen(path.c_str(), RTLD_NOW | (shared ? RTLD_GLOBAL : RTLD_LOCAL));
        if (!library) continue;
        // A library that loads but lacks the entry is closed again, and the next place is tried.
        if (void* found = ::dlsym(library, entry)) return found;
        ::dlclose(library);
    }
    return nullptr;
}

}  // namespace platform
