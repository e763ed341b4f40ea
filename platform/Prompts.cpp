/*
 * Turns an error's severity into a message box with an icon and an Ok button, and picks the answer
 * that changes nothing for each button set. TerminalPrompts builds on that: it writes each message
 * to standard error and answers with that default. Typed input and passwords are refused with a
 * note naming the prompt, and file and folder choices are cancelled silently.
 */
#include "Prompts.h"

#include <cstdio>

namespace platform {

void show(Prompts& prompts, const Error& error) {
    // Any severity other than the three listed, such as Note, gets no icon.
    const Icon icon = error.severity == Severity::Critical      ? Icon::Critical
                      : error.severity == Severity::Warning     ? Icon::Exclamation
                      : error.severity == Severity::Information ? Icon::Information
                                                                : Icon::None;
    prompts.message(error.text, Buttons::Ok, icon, error.title);
}

// Ok alone can only answer Ok; otherwise the refusing choice: Abort, No, or Cancel.
Answer safeDefault(Buttons buttons) {
    switch (buttons) {
        case Buttons::Ok:
            return Answer::Ok;
        case Buttons::OkCancel:
            return Answer::Cancel;
        case Buttons::AbortRetryIgnore:
            return Answer::Abort;
        case Buttons::YesNoCancel:
            return Answer::Cancel;
        case Buttons::YesNo:
            return Answer::No;
        case Buttons::RetryCancel:
            return Answer::Cancel;
    }
    // Reached only for a Buttons value outside the listed ones, such as one cast from a number.
    return Answer::Cancel;
}

Answer TerminalPrompts::doMessage(const std::string& text, Buttons buttons, Icon,
                                  const std::string& title) {
    // The title and ": " are printed only when a title is given, as in "Save: Disk full".
    std::fprintf(stderr, "%s%s%s\n", title.empty() ? "" : title.c_str(), title.empty() ? "" : ": ",
                 text.c_str());
    return safeDefault(buttons);
}

std::optional<std::string> TerminalPrompts::doInput(const std::string& prompt, const std::string&,
                                                    const std::string&) {
    // The prompt is still printed so the log shows what went unanswered.
    std::fprintf(stderr, "%s (no answer without a display)\n", prompt.c_str());
    return std::nullopt;
}

std::optional<std::string> TerminalPrompts::doPassword(const std::string& prompt,
                                                       const std::string&) {
    std::fprintf(stderr, "%s (no answer without a display)\n", prompt.c_str());
    return std::nullopt;
}

// File and folder choices print nothing and are cancelled.
std::optional<std::string> TerminalPrompts::doOpenFile(const std::string&, const std::string&,
                                                       const std::vector<FileFilter>&) {
    return std::nullopt;
}

std::optional<std::string> TerminalPrompts::doSaveFile(const std::string&, const std::string&,
                                                       const std::vector<FileFilter>&) {
    return std::nullopt;
}

std::optional<std::string> TerminalPrompts::doChooseFolder(const std::string&, const std::string&) {
    return std::nullopt;
}

}  // namespace platform
