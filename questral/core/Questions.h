#pragma once
// The one way the launcher's logic asks the user something: a yes/no question (or yes/no/cancel)
// and, for the game folder, a folder; beside it, as narrow, the password a zip entry needs.
// Whoever runs the logic hands them in; the logic never shows a message itself.

#include <optional>
#include <string>

#include "platform/Prompts.h"
#include "questral/core/Failures.h"

namespace questral {

struct Question {
    std::string text;
    std::string title = kAppTitle;
    platform::Icon icon = platform::Icon::None;
    bool cancellable = false;  // Yes, No and Cancel instead of Yes and No
};

class Questions {
public:
    virtual ~Questions() = default;
    // Yes or No; Cancel too when the question is cancellable.
    virtual platform::Answer ask(const Question& question) = 0;
    // A folder the user chose; nullopt when cancelled.
    virtual std::optional<std::string> chooseFolder(const std::string& prompt,
                                                    const std::string& start) = 0;

    bool yes(const Question& question) { return ask(question) == platform::Answer::Yes; }
};

// The questions as message boxes and a folder chooser of `prompts`.
class PromptQuestions final : public Questions {
public:
    explicit PromptQuestions(platform::Prompts& prompts) : prompts_(prompts) {}
    platform::Answer ask(const Question& q) override {
        return prompts_.message(
            q.text, q.cancellable ? platform::Buttons::YesNoCancel : platform::Buttons::YesNo,
            q.icon, q.title);
    }
    std::optional<std::string> chooseFolder(const std::string& prompt,
                                            const std::string& start) override {
        return prompts_.chooseFolder(prompt, start);
    }

private:
    platform::Prompts& prompts_;
};

// A zip's password, asked when an entry needs one.
class PasswordQuestion {
public:
    virtual ~PasswordQuestion() = default;
    // nullopt when the user cancelled.
    virtual std::optional<std::string> zipPassword() = 0;
};

// The password as the masked input box of `prompts`.
class PromptPasswordQuestion final : public PasswordQuestion {
public:
    explicit PromptPasswordQuestion(platform::Prompts& prompts) : prompts_(prompts) {}
    std::optional<std::string> zipPassword() override {
        return prompts_.password("Give Password", "Password requered");
    }

private:
    platform::Prompts& prompts_;
};

}  // namespace questral
