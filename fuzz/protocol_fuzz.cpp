// Text a web page controls: a kolvane:// address handed to the launcher, and a server's
// Content-Disposition header. The address may only ever open the open-map or auto-host window
// (or ask about a style); the file name never leaves its folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Net.h"
#include "platform/Paths.h"
#include "platform/ProcessList.h"
#include "platform/ProgramRunner.h"
#include "platform/Prompts.h"
#include "platform/fakes/FakeNet.h"
#include "platform/fakes/FakeProcessList.h"
#include "platform/fakes/FakeProgramRunner.h"
#include "platform/fakes/FakePrompts.h"
#include "questral/core/CommandLine.h"
#include "questral/core/Files.h"

namespace {

using namespace questral;

// Asking to overwrite or to pick a ZIP entry traps, so an address must never reach a step that
// asks the user.
class NoWindows final : public PutInWindows {
public:
    OverwriteAnswer askOverwrite(const std::string&, const std::string&, const std::string&,
                                 bool) override {
        __builtin_trap();
    }
    int32_t chooseZipEntry(const std::vector<ZipRow>&) override { __builtin_trap(); }
};

// Built once and shared by every input: the fakes record programs started, files opened and
// network requests, and everything else lives under one temporary root.
struct World {
    platform::RunTempFolder root{"qarn-fuzz"};
    platform::FakePrompts prompts;
    platform::FakeProgramRunner runner;
    platform::FakeNet net;
    platform::FakeProcessList processes;
    Settings settings{root.path() / "stowly.ini", SettingsDefaults{root.path()}};
    Services services{settings,  prompts,
                      runner,    net,
                      processes, platform::Paths{root.path(), root.path(), root.path(), true}};
    NoWindows windows;
    // Making a game or ZIP archive traps, so no address may lead to archive work.
    PutInContext putIn{services, windows,
                       []() -> std::unique_ptr<GameArchive> { __builtin_trap(); },
                       []() -> std::unique_ptr<ZipArchive> { __builtin_trap(); }};
    WindowRegistry registry;
    std::string opened;
    // Its string callback traps as well.
    CommandContext command{putIn, registry, [](const std::string&) -> bool { __builtin_trap(); }};
    // Only the open-map and put-list windows are registered, and opening either one writes its
    // name into opened for the checks below.
    World() {
        for (const char* form : {"frmopenmap", "frmputlist"})
            registry.add(form, [this, form](const std::string&) { opened = form; });
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World w;
    const std::string text(reinterpret_cast<const char*>(data), size);

    // The text always carries the protocol prefix, so the parse must mark it as coming from the
    // protocol and never as a pack command.
    const CommandLine line = ParseArguments({"kolvane://" + text});
    if (!line.fromProtocol || line.pack) __builtin_trap();
    w.opened.clear();
    const AfterCommand after = HandleStartupCommand(w.command, line);
    // Closing the startup window is allowed only when one of the registered windows was opened.
    if (after == AfterCommand::CloseStartup && w.opened.empty()) __builtin_trap();
    if (!w.runner.started.empty() || !w.runner.opened.empty() || !w.net.requested.empty())
        __builtin_trap();
    // No log file may appear under the root.
    if (FileExists((w.root.path() / "kolvane.log").string())) __builtin_trap();

    // The name must be a single component: it has no slash or backslash and is neither . nor ..
    const std::string name = platform::fileNameFromContentDisposition(text);
    if (name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
        __builtin_trap();
    return 0;
}
