#pragma once
// Prompts that pass every call on and count those made from any thread but the one that built
// them: a window's questions and messages belong where the user is. Only tests link it.

#include <atomic>
#include <thread>

#include "platform/Prompts.h"

namespace platform {

class HereOnlyPrompts : public Prompts {
public:
    explicit HereOnlyPrompts(Prompts& prompts) : p_(prompts) {}

    std::atomic<int> elsewhere = 0;  // calls from another thread

protected:
    void check() {
        if (std::this_thread::get_id() != here_) ++elsewhere;
    }

    Answer doMessage(const std::string& text, Buttons buttons, Icon icon,
                     const std::string& title) override {
        check();
        return p_.message(text, buttons, icon, title);
    }
    std::optional<std::string> doInput(const std::string& prompt, const std::string& title,
                                       const std::string& initial) override {
        check();
        return p_.input(prompt, title, initial);
    }
    std::optional<std::string> doPassword(const std::string& prompt,
                                          const std::string& title) override {
        check();
        return p_.password(prompt, title);
    }
    std::optional<std::string> doOpenFile(const std::string& title, const std::string& folder,
                                          const std::vector<FileFilter>& filters) override {
        check();
        return p_.openFile(title, folder, filters);
    }
    std::optional<std::string> doSaveFile(const std::string& title, const std::string& suggested,
                                          const std::vector<FileFilter>& filters) override {
        check();
        return p_.saveFile(title, suggested, filters);
    }
    std::optional<std::string> doChooseFolder(const std::string& title,
                                              const std::string& start) override {
        check();
        return p_.chooseFolder(title, start);
    }

private:
    Prompts& p_;
    const std::thread::id here_ = std::this_thread::get_id();
};

}  // namespace platform
