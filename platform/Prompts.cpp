#include "Prompts.h"

#include <cstdio>

namespace platform {

void show(Prompts& prompts, const Error& error) {
    const Icon icon = error.severity == Severity::Critical  ? Icon::Critical
                      : error.severity == Severity::Warning ? Icon::Exclamation
                                                            : Icon::None;
    prompts.message(error.text, Buttons::Ok, icon, error.title);
}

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
    return Answer::Cancel;
}

Answer TerminalPrompts::doMessage(const std::string& text, Buttons buttons, Icon,
                                  const std::string& title) {
    std::fprintf(stderr, "%s%s%s\n", title.empty() ? "" : title.c_str(), title.empty() ? "" : ": ",
                 text.c_str());
    return safeDefault(buttons);
}

std::optional<std::string> TerminalPrompts::doInput(const std::string& prompt, const std::string&,
                                                    const std::string&) {
    std::fprintf(stderr, "%s (no answer without a display)\n", prompt.c_str());
    return std::nullopt;
}

std::optional<std::string> TerminalPrompts::doPassword(const std::string& prompt,
                                                       const std::string&) {
    std::fprintf(stderr, "%s (no answer without a display)\n", prompt.c_str());
    return std::nullopt;
}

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

std::vector<std::string> FakePrompts::texts() const {
    std::vector<std::string> out;
    for (const auto& a : asked_) out.push_back(a.text);
    return out;
}

Answer FakePrompts::doMessage(const std::string& text, Buttons buttons, Icon icon,
                              const std::string& title) {
    asked_.push_back({Kind::Message, text, title, buttons, icon});
    if (!replies_.empty() && std::holds_alternative<Answer>(replies_.front())) {
        Answer a = std::get<Answer>(replies_.front());
        replies_.pop_front();
        return a;
    }
    return safeDefault(buttons);
}

std::optional<std::string> FakePrompts::textReply(Kind kind, const std::string& text,
                                                  const std::string& title) {
    asked_.push_back({kind, text, title, Buttons::OkCancel, Icon::None});
    if (!replies_.empty() && std::holds_alternative<std::optional<std::string>>(replies_.front())) {
        auto r = std::get<std::optional<std::string>>(replies_.front());
        replies_.pop_front();
        return r;
    }
    return std::nullopt;
}

std::optional<std::string> FakePrompts::doInput(const std::string& prompt, const std::string& title,
                                                const std::string&) {
    return textReply(Kind::Input, prompt, title);
}

std::optional<std::string> FakePrompts::doPassword(const std::string& prompt,
                                                   const std::string& title) {
    return textReply(Kind::Password, prompt, title);
}

std::optional<std::string> FakePrompts::doOpenFile(const std::string& title, const std::string&,
                                                   const std::vector<FileFilter>&) {
    return textReply(Kind::OpenFile, title, title);
}

std::optional<std::string> FakePrompts::doSaveFile(const std::string& title, const std::string&,
                                                   const std::vector<FileFilter>&) {
    return textReply(Kind::SaveFile, title, title);
}

std::optional<std::string> FakePrompts::doChooseFolder(const std::string& title,
                                                       const std::string&) {
    return textReply(Kind::Folder, title, title);
}

}  // namespace platform
