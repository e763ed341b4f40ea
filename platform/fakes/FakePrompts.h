#pragma once
// The test double of Prompts.h, kept out of the interface's library: only tests, benchmarks,
// fuzzers and the test tools link it.

#include "platform/Prompts.h"

namespace platform {

// Test double: answers from a queue and records every prompt. With an empty queue it answers
// as TerminalPrompts would, so an unexpected question cannot hang a test.
class FakePrompts final : public Prompts {
public:
    enum class Kind { Message, Input, Password, OpenFile, SaveFile, Folder };
    struct Asked {
        Kind kind;
        std::string text;  // message text or prompt
        std::string title;
        Buttons buttons = Buttons::Ok;
        Icon icon = Icon::None;
        std::string start;  // where a file or folder choice opened: its folder or suggestion
    };
    using Reply = std::variant<Answer, std::optional<std::string>>;

    void push(Answer a) { replies_.emplace_back(a); }
    void push(std::optional<std::string> text) { replies_.emplace_back(std::move(text)); }
    void pushText(const std::string& text) {
        replies_.emplace_back(std::optional<std::string>(text));
    }

    const std::vector<Asked>& asked() const { return asked_; }
    std::vector<std::string> texts() const;
    size_t pending() const { return replies_.size(); }

protected:
    Answer doMessage(const std::string& text, Buttons buttons, Icon icon,
                     const std::string& title) override;
    std::optional<std::string> doInput(const std::string& prompt, const std::string& title,
                                       const std::string& initial) override;
    std::optional<std::string> doPassword(const std::string& prompt,
                                          const std::string& title) override;
    std::optional<std::string> doOpenFile(const std::string& title, const std::string& folder,
                                          const std::vector<FileFilter>& filters) override;
    std::optional<std::string> doSaveFile(const std::string& title, const std::string& suggested,
                                          const std::vector<FileFilter>& filters) override;
    std::optional<std::string> doChooseFolder(const std::string& title,
                                              const std::string& start) override;

private:
    std::optional<std::string> textReply(Kind kind, const std::string& text,
                                         const std::string& title, const std::string& start = {});

    std::deque<Reply> replies_;
    std::vector<Asked> asked_;
};

}  // namespace platform
