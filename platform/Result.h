#pragma once
// How the format and logic code says that something went wrong: it returns (or, for warnings met
// along the way, collects) an Error value, and the window or tool that called it decides whether
// and how the user sees it. Code below the windows never shows a message itself.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

// How the caller should present an error when it shows one: a plain note, a piece of
// information, a warning (the work went on or can be repeated), or a failure that stopped the
// work.
enum class Severity { Note, Warning, Critical, Information };

struct Error {
    int code = 0;       // the layer's own number for the failure; 0 when it has none
    std::string text;   // the complete message, as the user is to read it
    std::string title;  // the message's caption; empty for the program's own title
    Severity severity = Severity::Warning;

    bool operator==(const Error&) const = default;
};

// A value or the error that stood in its way.
template <class T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

// Success carries nothing; a failure carries its error.
template <>
class Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

// Warnings and failures met during a longer piece of work that goes on past them, kept in the
// order they arose until the caller takes them to show. A window that wants each one as it
// arises (so it is seen while the work that met it is still on screen) listens instead; a
// report handed to the listener is not kept.
class Reports {
public:
    using Listener = std::function<void(const Error&)>;

    void add(Error error) {
        if (listener_)
            listener_(error);
        else
            list_.push_back(std::move(error));
    }
    void listen(Listener listener) { listener_ = std::move(listener); }
    const std::vector<Error>& list() const { return list_; }
    bool empty() const { return list_.empty(); }
    std::vector<Error> take() { return std::exchange(list_, {}); }
    // The texts alone, for a quick look (tests, logs).
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Error& e : list_) out.push_back(e.text);
        return out;
    }

private:
    std::vector<Error> list_;
    Listener listener_;
};

}  // namespace platform
