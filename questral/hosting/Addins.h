#pragma once
// Auto-host add-ins on the launcher's side: finding an add-in by its program id or class id in
// the manifests of the user's and the system's add-in folders, loading its library (never
// unloaded again, so no code an object still needs can vanish), creating the object and handing
// it the auto-host window, the late binding add-ins call the window through, and registration,
// which runs a library's own registration code in a helper process that a time-out can kill.

#include <QObject>
#include <QProcess>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AddinAbi.h"
#include "platform/Result.h"
#include "platform/RuntimeError.h"

namespace questral::hosting {

// Error numbers add-ins and the error box see, kept from the old automation runtime.
using enum platform::RuntimeError;
std::string addinErrorText(int number);

struct AddinFailure {
    int number = 0;
    std::string text;
};

// How a member that add-ins call raises a numbered run-time error, as the old automation
// runtime did: it throws this, and the late binding it was called through catches it and hands
// the add-in the number and the text. It never leaves a call an add-in made.
class AddinError : public std::runtime_error {
public:
    AddinError(int number, const std::string& text) : std::runtime_error(text), number_(number) {}
    int number() const { return number_; }

private:
    int number_;
};

struct AddinManifest {
    std::filesystem::path file;
    std::string progId, clsid;
    std::filesystem::path library;  // absolute
};

// A class id is a GUID in braces; a program id is a dotted name of letters, digits and "_".
bool isClassId(const std::string& id);
bool isProgId(const std::string& id);

// Reads one manifest: [Addin] ProgID, CLSID, Library (relative to the manifest's folder, or
// absolute). Nullopt, with the reason, for a manifest that lacks one of them or names a
// library that is not a file.
std::optional<AddinManifest> readManifest(const std::filesystem::path& file, std::string& error);

// The manifest files (*.addin, any case) of one folder, sorted by name.
std::vector<std::filesystem::path> manifestsIn(const std::filesystem::path& folder);

// The file may be loaded into the launcher: a regular file that only its owner (this user or
// root) can change, in a folder only they can change. Otherwise the reason.
std::optional<std::string> untrustedFileReason(const std::filesystem::path& file);

class AddinCatalog {
public:
    // Folders in the order they are searched; the first is where registration writes.
    explicit AddinCatalog(std::vector<std::filesystem::path> folders);
    // $XDG_DATA_HOME/questral/addins (~/.local/share/...), then /usr/lib/questral/addins.
    static std::vector<std::filesystem::path> defaultFolders();

    const std::vector<std::filesystem::path>& folders() const { return folders_; }
    // The manifest of an id (a text in braces is a class id, anything else a program id; both
    // compared without regard to case). An earlier folder wins; two manifests of one folder
    // claiming the id make it ambiguous and it is refused.
    std::optional<AddinManifest> find(const std::string& id, AddinFailure& why) const;
    std::vector<AddinManifest> all() const;

private:
    std::vector<std::filesystem::path> folders_;
};

// The late-binding table handed to every add-in.
const QuestralAddinHost& addinHost();

// The late binding itself, for the launcher's own use and tests: members declared by the
// object's own classes (not Qt's), by name without regard to case. Each returns 0 or an error
// number with its text.
int lateGet(QObject* target, const QString& name, QVariant& value, QString& error);
int latePut(QObject* target, const QString& name, const QVariant& value, QString& error);
int lateCall(QObject* target, const QString& name, QVariantList& args, QVariant& result,
             QString& error);

class AddinLoader {
public:
    explicit AddinLoader(AddinCatalog catalog) : catalog_(std::move(catalog)) {}
    const AddinCatalog& catalog() const { return catalog_; }

    // Creates the add-in `id` names, assigns `form` to its AHForm and calls its SetInfo. The
    // object on success (the caller owns it); on any failure nothing is kept and `why` says
    // what went wrong.
    QObject* load(const std::string& id, QObject* form, AddinFailure& why);

private:
    void* library(const std::filesystem::path& file, AddinFailure& why);

    AddinCatalog catalog_;
    std::map<std::string, void*> libraries_;  // loaded once, never unloaded
};

// Registration ("Register OCX"): the helper program loads the library in a process of its own
// and runs its registration entry; the add-ins it describes get manifests in the first folder
// of the catalog. A helper that runs past the time-out is killed.
class AddinRegistrar : public QObject {
    Q_OBJECT
public:
    // The ids of the add-ins registered (or removed), or why the registration failed.
    using Outcome = platform::Result<std::vector<std::string>>;
    using Done = std::function<void(const Outcome&)>;

    AddinRegistrar(std::filesystem::path helper, std::filesystem::path manifestFolder,
                   int timeoutMs = 10000, QObject* parent = nullptr);
    ~AddinRegistrar() override;

    // Starts registering (or, with `unregister`, removes the manifests that name the file; no
    // code of it runs then). `done` comes later, on this thread. False when one is under way.
    bool RegSvr32(const std::string& file, bool unregister, Done done);
    bool busy() const { return process_ != nullptr; }

    // The helper's side: registers `library`, writing "addin<TAB>progid<TAB>clsid" lines to
    // standard output; the exit status of the helper program.
    static int runHelper(const std::string& library);

private:
    void finished(bool timedOut);
    Outcome writeManifests(const std::string& output);

    std::filesystem::path helper_, folder_;
    int timeoutMs_;
    QProcess* process_ = nullptr;
    QTimer timer_;
    std::filesystem::path file_;
    Done done_;
};

}  // namespace questral::hosting
