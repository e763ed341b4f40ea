/*
 * Implements the typed getters and setters that QARN_SETTINGS_KEYS lists, plus untyped readers and
 * writers for any section and key. All reads go through raw(), and all writes go through
 * store_.write to file_. A typed getter returns the stored value if it converts to its type;
 * otherwise it returns the key's Default expression. The untyped readers fall back to the caller's
 * value in the same two cases.
 */
#include "Settings.h"

namespace questral {
namespace {

// Converts a stored text to the getter's type; a value that does not convert gives the
// default, as an unset key would, rather than failing every window that reads it.
std::optional<Settings::Text> convert(const std::string& s, const Settings::Text*) { return s; }
// Each overload is picked by the type of the null pointer passed as its second argument. Text
// always converts, while Bool and Int give nullopt on text that does not parse.
std::optional<Settings::Bool> convert(const std::string& s, const Settings::Bool*) {
    return parseIniBool(s);
}
std::optional<Settings::Int> convert(const std::string& s, const Settings::Int*) {
    return parseIniInt(s);
}

// These are the inverses used on writes, so whatever a setter stores is text that convert reads
// back.
std::string toText(const Settings::Text& v) { return v; }
std::string toText(Settings::Bool v) { return iniBoolText(v); }
std::string toText(Settings::Int v) { return std::to_string(v); }

}  // namespace

// The names d and self let a Default expression use the defaults or other getters. They are
// maybe_unused because many defaults use neither.
#define QARN_DEFINE_KEY(Name, Type, Section, Key, Default)                               \
    Settings::Type Settings::get##Name() const {                                         \
        if (auto stored = raw(Section, Key)) {                                           \
            if (auto v = convert(*stored, static_cast<const Type*>(nullptr))) return *v; \
        }                                                                                \
        [[maybe_unused]] const SettingsDefaults& d = defaults_;                          \
        [[maybe_unused]] const Settings& self = *this;                                   \
        return Default;                                                                  \
    }                                                                                    \
    platform::Result<void> Settings::set##Name(const Type& value) {                      \
        return store_.write(file_, Section, Key, toText(value));                         \
    }
// This expands the macro once per listed key, defining that key's getter and setter.
QARN_SETTINGS_KEYS(QARN_DEFINE_KEY)
#undef QARN_DEFINE_KEY

Settings::Text Settings::text(const std::string& section, const std::string& key,
                              const Text& fallback) const {
    auto v = raw(section, key);
    return v ? *v : fallback;
}

Settings::Bool Settings::boolean(const std::string& section, const std::string& key,
                                 Bool fallback) const {
    auto v = raw(section, key);
    if (!v) return fallback;
    // A stored value that does not parse gives the fallback, just as a missing key does.
    return parseIniBool(*v).value_or(fallback);
}

Settings::Int Settings::integer(const std::string& section, const std::string& key,
                                Int fallback) const {
    auto v = raw(section, key);
    if (!v) return fallback;
    return parseIniInt(*v).value_or(fallback);
}

platform::Result<void> Settings::write(const std::string& section, const std::string& key,
                                       const Text& value) {
    return store_.write(file_, section, key, value);
}

platform::Result<void> Settings::write(const std::string& section, const std::string& key,
                                       Bool value) {
    return store_.write(file_, section, key, toText(value));
}

platform::Result<void> Settings::write(const std::string& section, const std::string& key,
                                       Int value) {
    return store_.write(file_, section, key, toText(value));
}

// For example, i=2 writes NAME and then PATH under PROGRAM2. If the NAME write fails, PATH is not
// written and that failure is returned.
platform::Result<void> Settings::setProgram(int i, const Text& name, const Text& path) {
    const std::string section = "PROGRAM" + std::to_string(i);
    if (auto r = write(section, "NAME", name); !r) return r;
    return write(section, "PATH", path);
}

}  // namespace questral
