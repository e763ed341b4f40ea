#pragma once
// The launcher's own libraries that are loaded when first needed (its windows, the transport,
// the sound output, the JScript engine), so that what they bring in does not slow down every
// start.

namespace platform {

// The entry point `entry` of the library `file`: beside the program (as in the build tree), or
// in the helpers' folder of the installation the program belongs to (<bin>/../libexec/questral).
// Nowhere else: a library of another build or another installation may be of another version.
// Null when neither has it. The library stays loaded. A `shared` library lends its symbols to
// libraries loaded after it (the windows' to the JScript engine).
void* HelperLibraryEntry(const char* file, const char* entry, bool shared = false);

}  // namespace platform
