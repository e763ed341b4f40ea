#pragma once
// Every question and message the program puts to the user goes through this interface, so
// logic can be tested with scripted answers and run with no display at all.

#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/Result.h"

namespace platform {

// Button sets and answers keep the numbers of the message-box convention the program's
// callers compare against.
enum class Buttons {
    Ok = 0,
    OkCancel = 1,
    AbortRetryIgnore = 2,
    YesNoCancel = 3,
    YesNo = 4,
    RetryCancel = 5
};
enum class Icon { None = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };
enum class Answer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// The answer a prompt gives when nobody can be asked: the one that changes nothing.
Answer safeDefault(Buttons buttons);

struct FileFilter {
    std::string name;      // "Maps"
    std::string patterns;  // "*.bms *.zip"
};

class Prompts;

// Shows an error of the logic below the windows as a message: Note without an icon, Warning
// with the exclamation mark, Critical with the stop sign, Information with the "i"; its title as
// the caption.
void show(Prompts& prompts, const Error& error);

class Prompts {
public:
    virtual ~Prompts() = default;

    // All texts are UTF-8. An empty title means the application's own title.
    Answer message(const std::string& text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None,
                   const std::string& title = {}) {
        return doMessage(text, buttons, icon, title);
    }
    // A line of text; nullopt when the user cancels.
    std::optional<std::string> input(const std::string& prompt, const std::string& title = {},
                                     const std::string& initial = {}) {
        return doInput(prompt, title, initial);
    }
    // A masked line of text; nullopt when the user cancels.
    std::optional<std::string> password(const std::string& prompt, const std::string& title = {}) {
        return doPassword(prompt, title);
    }
    std::optional<std::string> openFile(const std::string& title, const std::string& folder = {},
                                        const std::vector<FileFilter>& filters = {}) {
        return doOpenFile(title, folder, filters);
    }
    std::optional<std::string> saveFile(const std::string& title, const std::string& suggested = {},
                                        const std::vector<FileFilter>& filters = {}) {
        return doSaveFile(title, suggested, filters);
    }
    std::optional<std::string> chooseFolder(const std::string& title,
                                            const std::string& start = {}) {
        return doChooseFolder(title, start);
    }

    // Yes/No question: true for Yes.
    bool question(const std::string& text, const std::string& title = {}, Icon icon = Icon::None) {
        return message(text, Buttons::YesNo, icon, title) == Answer::Yes;
    }

protected:
    virtual Answer doMessage(const std::string& text, Buttons buttons, Icon icon,
                             const std::string& title) = 0;
    virtual std::optional<std::string> doInput(const std::string& prompt, const std::string& title,
                                               const std::string& initial) = 0;
    virtual std::optional<std::string> doPassword(const std::string& prompt,
                                                  const std::string& title) = 0;
    virtual std::optional<std::string> doOpenFile(const std::string& title,
                                                  const std::string& folder,
                                                  const std::vector<FileFilter>& filters) = 0;
    virtual std::optional<std::string> doSaveFile(const std::string& title,
                                                  const std::string& suggested,
                                                  const std::vector<FileFilter>& filters) = 0;
    virtual std::optional<std::string> doChooseFolder(const std::string& title,
                                                      const std::string& start) = 0;
};

// Runs with no display: writes every message to standard error and gives the safe default
// answer; asks nothing that needs typing.
class TerminalPrompts final : public Prompts {
public:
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
};

// Asks nothing and shows nothing: every message gets the answer that changes nothing, every
// input and file choice is cancelled. For work that runs where nobody can be asked; a subclass
// may keep the messages to show them later.
class UnattendedPrompts : public Prompts {
protected:
    Answer doMessage(const std::string&, Buttons buttons, Icon, const std::string&) override {
        return safeDefault(buttons);
    }
    std::optional<std::string> doInput(const std::string&, const std::string&,
                                       const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> doPassword(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> doOpenFile(const std::string&, const std::string&,
                                          const std::vector<FileFilter>&) override {
        return std::nullopt;
    }
    std::optional<std::string> doSaveFile(const std::string&, const std::string&,
                                          const std::vector<FileFilter>&) override {
        return std::nullopt;
    }
    std::optional<std::string> doChooseFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

}  // namespace platform
