#include "qarnedit/ui/FileDialogs.h"

#include <filesystem>
#include <system_error>

#include "qarnedit/engine/EngineContext.h"

namespace qarnedit {

namespace {

std::string currentFolder(EngineContext& ctx) {
    if (!ctx.file.workFolder.empty()) return ctx.file.workFolder.string();
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}

}  // namespace

std::optional<std::string> ui_AskOpenFileName(platform::Prompts& prompts, EngineContext& ctx,
                                              FileUse use) {
    return prompts.openFile({}, currentFolder(ctx), {cmd_FileFilter(ctx, use)});
}

std::optional<std::string> ui_AskSaveFileName(platform::Prompts& prompts, EngineContext& ctx,
                                              FileUse use, const std::string& suggested) {
    std::string start = suggested.empty() ? currentFolder(ctx) : suggested;
    for (;;) {
        auto chosen = prompts.saveFile({}, start, {cmd_FileFilter(ctx, use)});
        if (!chosen || chosen->empty()) return std::nullopt;
        if (std::filesystem::path(*chosen).filename().string().find('.') != std::string::npos)
            return chosen;
        // The dialog asked about the name as typed; the name with its extension is asked here.
        std::string named = *chosen + "." + std::string(cmd_DefaultExtension(use));
        std::error_code ec;
        if (!std::filesystem::exists(named, ec)) return named;
        auto answer =
            prompts.message("\"" + named + "\" already exists. Do you want to replace it?",
                            platform::Buttons::YesNoCancel, platform::Icon::Question);
        if (answer == platform::Answer::Yes) return named;
        if (answer != platform::Answer::No) return std::nullopt;
        start = *chosen;
    }
}

FileDialogs editorFileDialogs(platform::Prompts& prompts, EngineContext& ctx) {
    return {[&prompts, &ctx](FileUse use) { return ui_AskOpenFileName(prompts, ctx, use); },
            [&prompts, &ctx](FileUse use, const std::string& suggested) {
                return ui_AskSaveFileName(prompts, ctx, use, suggested);
            }};
}

}  // namespace qarnedit
