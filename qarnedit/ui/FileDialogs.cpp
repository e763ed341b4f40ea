/*
 * Wraps the platform's open and save prompts with the file filter of each use, and adds the
 * default extension and a replace question when saving. editorFileDialogs ties both prompts to one
 * shared map of last folders, kept per use. An open followed by a save of the same use therefore
 * starts where the open ended.
 */
#include "qarnedit/ui/FileDialogs.h"

#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "qarnedit/engine/EngineContext.h"

namespace qarnedit {

namespace {

std::string currentFolder(EngineContext& ctx) {
    // The engine's work folder wins. When it is empty the process's current path is used instead,
    // and an error there gives an empty string.
    if (!ctx.file.workFolder.empty()) return ctx.file.workFolder.string();
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}

}  // namespace

std::optional<std::string> ui_AskOpenFileName(platform::Prompts& prompts, EngineContext& ctx,
                                              FileUse use, const std::string& folder) {
    return prompts.openFile({}, folder.empty() ? currentFolder(ctx) : folder,
                            {cmd_FileFilter(ctx, use)});
}

std::optional<std::string> ui_AskSaveFileName(platform::Prompts& prompts, EngineContext& ctx,
                                              FileUse use, const std::string& suggested) {
    std::string start = suggested.empty() ? currentFolder(ctx) : suggested;
    for (;;) {
        auto chosen = prompts.saveFile({}, start, {cmd_FileFilter(ctx, use)});
        if (!chosen || chosen->empty()) return std::nullopt;
        // Only the file name is checked for a dot, so a dot in a folder name does not count:
        // "maps.old/mission" still gets the extension added.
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
        // On No the dialog comes back at the name as typed, without the added extension; Cancel or
        // a closed box ends with nullopt.
        start = *chosen;
    }
}

FileDialogs editorFileDialogs(platform::Prompts& prompts, EngineContext& ctx) {
    // The folder where each use's last dialog, open or save, ended: the next one starts there.
    auto last = std::make_shared<std::map<FileUse, std::string>>();
    auto remember = [last](FileUse use, std::optional<std::string> chosen) {
        if (chosen) (*last)[use] = std::filesystem::path(*chosen).parent_path().string();
        return chosen;
    };
    return {[&prompts, &ctx, last, remember](FileUse use) {
                // The first lookup of a use inserts an empty entry, and an empty folder makes the
                // dialog start in the game folder.
                return remember(use, ui_AskOpenFileName(prompts, ctx, use, (*last)[use]));
            },
            [&prompts, &ctx, last, remember](FileUse use, const std::string& suggested) {
                // A caller's suggestion takes precedence over the remembered folder; the
                // remembered folder is used only when the suggestion is empty.
                return remember(use,
                                ui_AskSaveFileName(prompts, ctx, use,
                                                   suggested.empty() ? (*last)[use] : suggested));
            }};
}

}  // namespace qarnedit
