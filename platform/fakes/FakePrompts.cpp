/*
 * Records every prompt in asked_ and answers it from the front of the reply queue when that reply
 * has the matching kind. A message takes an Answer, and every other prompt takes an optional
 * string. A reply of the other kind stays queued and the prompt gets its default instead. So one
 * unexpected question does not use up the reply meant for the next.
 */
#include "platform/fakes/FakePrompts.h"

namespace platform {

std::vector<std::string> FakePrompts::texts() const {
    std::vector<std::string> out;
    for (const auto& a : asked_) out.push_back(a.text);
    return out;
}

Answer FakePrompts::doMessage(const std::string& text, Buttons buttons, Icon icon,
                              const std::string& title) {
    asked_.push_back({Kind::Message, text, title, buttons, icon, {}});
    // A queued text reply is left in place, and the message falls back to safeDefault for its
    // buttons.
    if (!replies_.empty() && std::holds_alternative<Answer>(replies_.front())) {
        Answer a = std::get<Answer>(replies_.front());
        replies_.pop_front();
        return a;
    }
    return safeDefault(buttons);
}

std::optional<std::string> FakePrompts::textReply(Kind kind, const std::string& text,
                                                  const std::string& title,
                                                  const std::string& start) {
    // Text and file prompts are recorded with OkCancel buttons and no icon, whatever the caller
    // would show.
    asked_.push_back({kind, text, title, Buttons::OkCancel, Icon::None, start});
    if (!replies_.empty() && std::holds_alternative<std::optional<std::string>>(replies_.front())) {
        auto r = std::get<std::optional<std::string>>(replies_.front());
        replies_.pop_front();
        return r;
    }
    // With no matching reply, the prompt answers as if cancelled.
    return std::nullopt;
}

std::optional<std::string> FakePrompts::doInput(const std::string& prompt, const std::string& title,
                                                const std::string&) {
    // The initial text is neither recorded nor used.
    return textReply(Kind::Input, prompt, title);
}

std::optional<std::string> FakePrompts::doPassword(const std::string& prompt,
                                                   const std::string& title) {
    return textReply(Kind::Password, prompt, title);
}

std::optional<std::string> FakePrompts::doOpenFile(const std::string& title,
                                                   const std::string& folder,
                                                   const std::vector<FileFilter>&) {
    // File and folder choices record their title as both the text and the title, and the folder or
    // suggestion as `start`; filters are not kept.
    return textReply(Kind::OpenFile, title, title, folder);
}

std::optional<std::string> FakePrompts::doSaveFile(const std::string& title,
                                                   const std::string& suggested,
                                                   const std::vector<FileFilter>&) {
    return textReply(Kind::SaveFile, title, title, suggested);
}

std::optional<std::string> FakePrompts::doChooseFolder(const std::string& title,
                                                       const std::string& start) {
    return textReply(Kind::Folder, title, title, start);
}

}  // namespace platform
