/*
 * Builds the platform::Error values the launcher reports. Fail gives a numbered warning under the
 * application title, and Message an unnumbered one (code 0) with a chosen severity and title.
 * ErrorBox and StartupErrorBox rewrap a failure, keeping its code and putting "Error: " and the
 * number before its text. The ShowError overloads build an ErrorBox and hand it to platform::show.
 */
#include "Failures.h"

namespace questral {

platform::Error Fail(int number, std::string text) {
    return platform::Error{number, std::move(text), kAppTitle, platform::Severity::Warning};
}

platform::Error Message(std::string text, platform::Severity severity, std::string title) {
    return platform::Error{0, std::move(text), std::move(title), severity};
}

platform::Error ErrorBox(const std::string& label, const platform::Error& failure) {
    // With label "Open " and a kNotAMap failure, the text starts "Error: Open 1100", then CR LF
    // and the failure's text.
    return platform::Error{failure.code,
                           "Error: " + label + std::to_string(failure.code) + "\r\n" + failure.text,
                           kAppTitle, platform::Severity::Note};
}

platform::Error Unexpected(const std::exception& e) { return Fail(0, e.what()); }

platform::Error StartupErrorBox(const platform::Error& failure) {
    return platform::Error{failure.code,
                           "Error: " + std::to_string(failure.code) + "\r\n" + failure.text,
                           kAppTitle, platform::Severity::Critical};
}

void ShowError(platform::Prompts& prompts, const std::string& label, int number,
               const std::string& text) {
    platform::show(prompts, ErrorBox(label, Fail(number, text)));
}

void ShowError(platform::Prompts& prompts, const std::string& label,
               const platform::Error& failure) {
    platform::show(prompts, ErrorBox(label, failure));
}

void ShowError(platform::Prompts& prompts, const std::string& label, const std::exception& e) {
    ShowError(prompts, label, Unexpected(e));
}

}  // namespace questral
