#pragma once
// "--help" and "--version" as every command-line program answers them: on stdout, exit status
// 0, before any window or settings are touched.

#include <optional>
#include <string_view>

namespace platform {

struct ProgramInfo {
    std::string_view name;     // "questral"
    std::string_view title;    // "Questral, the QARN launcher"
    std::string_view version;  // "5.0.12"
    std::string_view usage;    // the lines after the title, each ending in "\n"
};

// The exit status when the first argument is "--help" or "--version" (answered on stdout, or an
// error on stderr when stdout cannot be written); nullopt for any other command line. Every
// program calls it first, so it first opens /dev/null onto any of the standard streams 0 to 2
// that the program was started without ("qarnedit 2>&-"): the next file opened would take that
// number, and what the program says on standard error would go into it (an X connection, a
// mission).
std::optional<int> answerInfoOption(int argc, char** argv, const ProgramInfo& info);

}  // namespace platform
