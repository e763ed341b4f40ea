#pragma once
// Where the build puts the sample add-ins and the registration helper, for tests.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tools {

inline std::filesystem::path builtFile(const std::string& relative) {
    const char* dir = std::getenv("QARN_BINARY_DIR");
    return std::filesystem::path(dir ? dir : ".") / relative;
}
inline std::filesystem::path sampleAddin() {
    return builtFile("tools/addins/libqarn_sample_addin.so");
}
inline std::filesystem::path badAddin() { return builtFile("tools/addins/libqarn_bad_addin.so"); }
inline std::filesystem::path registrationHelper() {
    return builtFile("questral/app/questral-regaddin");
}

}  // namespace tools
