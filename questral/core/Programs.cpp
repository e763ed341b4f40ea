/*
 * Opens what the user asks for. ExecuteFile starts a program or hands anything else to the
 * desktop, OpenWebPage accepts only http(s) and turns a failed open into a critical message, and
 * IsConnected asks the network service.
 */
#include "Programs.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "questral/core/Failures.h"
#include "questral/core/FileNames.h"
#include "questral/core/Files.h"

namespace questral {
namespace fs = std::filesystem;

platform::Result<void> ExecuteFile(platform::ProgramRunner& runner, const std::string&,
                                   const std::string& file, const std::vector<std::string>& args,
                                   const std::string& directory) {
    std::error_code ec;
    // A file counts as a program if it is a Windows program or a regular file this process may
    // execute.
    const bool program = platform::isWindowsProgram(file) ||
                         (fs::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0);
    // A missing non-URL file is still passed to start, so the runner reports it.
    if (!program && (IsURL(file) || FileExists(file))) return runner.open(file);
    return runner.start(file, args, directory);
}

bool IsConnected(platform::Net& net) { return net.isConnected(); }

platform::Result<void> OpenWebPage(Services& s, const std::string& address) {
    if (!IsWebAddress(address))
        return Message("Only web pages (http or https) are opened:\r\n" + address,
                       platform::Severity::Warning);
    if (const auto r = s.runner.open(address); !r)
        return Message("Could not open " + address + "\r\n" + r.error().text,
                       platform::Severity::Critical);
    return {};
}

}  // namespace questral
