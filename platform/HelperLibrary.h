#pragma once
// The launcher's own libraries that are loaded when first needed (the windows, the transport, the
// sound output, the JScript engine), so that what they bring in does not slow down every start.

#include <filesystem>

namespace platform {

// The entry point `entry` of the library `file`: beside the program, in the helpers' folder of
// an installed one (<bin>/../libexec/questral), where the install step puts it, or last in
// `builtIn` (where the program was built: a copy of a built program, as tests run it). Null when
// none of them has it. The library stays loaded. A `shared` library lends its symbols to
// libraries loaded after it (the windows' to the JScript engine).
void* HelperLibraryEntry(const char* file, const char* entry, bool shared = false,
                         const std::filesystem::path& builtIn = {});

}  // namespace platform
