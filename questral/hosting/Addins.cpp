#include "Addins.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMetaMethod>
#include <QMetaProperty>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/CaseBlindPath.h"
#include "questral/core/Functions.h"
#include "questral/core/IniDocument.h"

namespace questral::hosting {

namespace fs = std::filesystem;

std::string addinErrorText(int number) {
    switch (number) {
        case kAddinSubscript:
            return "Subscript out of range";
        case kAddinTypeMismatch:
            return "Type mismatch";
        case kAddinObjectNotSet:
            return "Object variable or With block variable not set";
        case kAddinCannotCreate:
            return "ActiveX component can't create object";
        case kAddinNoMember:
            return "Object doesn't support this property or method";
        case kAddinAutomation:
            return "Automation error";
        case kAddinWrongArgs:
            return "Wrong number of arguments or invalid property assignment";
        case kAddinNoEntry:
            return "Specified DLL function not found";
        case kAddinBadLibrary:
            return "Error in loading DLL";
        default:
            return "Application-defined or object-defined error";
    }
}

// ----- ids and manifests -----

bool isClassId(const std::string& id) {
    static const std::regex re(
        R"(\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\})");
    return std::regex_match(id, re);
}

bool isProgId(const std::string& id) {
    static const std::regex re(R"([A-Za-z][A-Za-z0-9_]*(\.[A-Za-z0-9_]+)+)");
    return id.size() <= 200 && std::regex_match(id, re);
}

namespace {

// The start of a regular file, at most `limit` + 1 bytes; nullopt for anything else. Opening
// never waits (a named pipe would wait for a writer forever), and what was opened is checked,
// not the name, which could have been swapped since.
std::optional<std::string> slurpRegular(const fs::path& file, size_t limit) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        text.emplace(limit + 1, '\0');
        size_t got = 0;
        for (ssize_t n;
             got < text->size() && (n = ::read(fd, text->data() + got, text->size() - got)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            got += static_cast<size_t>(n);
        }
        text->resize(got);
    }
    ::close(fd);
    return text;
}

// Who may change a file or a folder: only its owner, this user or root. A folder others may
// write to is safe only with the sticky bit, which keeps them from renaming what is not theirs.
std::optional<std::string> untrustedPart(const fs::path& p, bool wantFile) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return p.string() + " cannot be found";
    if (wantFile && !S_ISREG(st.st_mode)) return p.string() + " is not a file";
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return p.string() + " belongs to another user";
    const bool othersWrite = st.st_mode & (S_IWGRP | S_IWOTH);
    if (othersWrite && (wantFile || !(st.st_mode & S_ISVTX)))
        return p.string() + " can be changed by other users";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> untrustedFileReason(const fs::path& file) {
    std::error_code ec;
    const fs::path real = fs::canonical(file, ec);
    if (ec) return file.string() + " cannot be found";
    if (auto why = untrustedPart(real, true)) return why;
    // Every folder up to the root: whoever may replace one of them may replace the file.
    for (fs::path folder = real.parent_path();; folder = folder.parent_path()) {
        if (auto why = untrustedPart(folder, false)) return why;
        if (folder == folder.parent_path()) return std::nullopt;
    }
}

std::optional<AddinManifest> readManifest(const fs::path& file, std::string& error) {
    if (auto why = untrustedFileReason(file)) {
        error = "The add-in manifest is not read: " + *why + ".";
        return std::nullopt;
    }
    const auto text = slurpRegular(file, 64 * 1024);
    if (!text) {
        error = file.string() + " cannot be read as a file.";
        return std::nullopt;
    }
    const IniDocument doc = IniDocument::parse(*text);
    AddinManifest m;
    m.file = file;
    m.progId = doc.get("Addin", "ProgID").value_or("");
    m.clsid = doc.get("Addin", "CLSID").value_or("");
    std::string lib = doc.get("Addin", "Library").value_or("");
    if ((m.progId.empty() && m.clsid.empty()) || lib.empty()) {
        error = file.string() + " names no add-in (it needs ProgID or CLSID, and Library).";
        return std::nullopt;
    }
    std::replace(lib.begin(), lib.end(), '\\', '/');
    // A bare library name would be searched for along the loader's path; it is taken
    // beside the manifest instead, so a manifest can only point at a file.
    fs::path path(lib);
    if (path.is_relative()) path = file.parent_path() / path;
    m.library = path.lexically_normal();
    return m;
}

// ----- the catalog -----

AddinCatalog::AddinCatalog(std::vector<fs::path> folders) : folders_(std::move(folders)) {}

std::vector<fs::path> AddinCatalog::defaultFolders() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return {fs::path(data.toStdString()) / "questral" / "addins",
            fs::path("/usr/lib/questral/addins")};
}

namespace {

std::vector<fs::path> manifestsIn(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (platform::equalsNoCase(it->path().extension().string(), ".addin"))
            out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

bool names(const AddinManifest& m, const std::string& id) {
    // An empty id names nothing, also not a manifest whose program id is missing.
    if (id.empty()) return false;
    const bool braces = id.front() == '{';
    return platform::equalsNoCase(braces ? m.clsid : m.progId, id);
}

}  // namespace

std::vector<AddinManifest> AddinCatalog::all() const {
    std::vector<AddinManifest> out;
    for (const auto& folder : folders_)
        for (const auto& file : manifestsIn(folder)) {
            std::string error;
            if (auto m = readManifest(file, error)) out.push_back(*m);
        }
    return out;
}

std::optional<AddinManifest> AddinCatalog::find(const std::string& id, AddinFailure& why) const {
    std::string unread;  // manifests passed over, as they might have named the add-in
    for (const auto& folder : folders_) {
        std::vector<AddinManifest> found;
        for (const auto& file : manifestsIn(folder)) {
            std::string error;
            auto m = readManifest(file, error);
            if (m && names(*m, id)) found.push_back(*m);
            if (!m && unread.empty()) unread = " " + error;
        }
        if (found.empty()) continue;
        if (found.size() > 1) {
            why = {kAddinCannotCreate, "Two add-ins in " + folder.string() + " claim \"" + id +
                                           "\" (" + found[0].file.filename().string() + ", " +
                                           found[1].file.filename().string() +
                                           "); remove one of them."};
            return std::nullopt;
        }
        for (const auto& f : {found[0].file, found[0].library})
            if (auto bad = untrustedFileReason(f)) {
                why = {kAddinBadLibrary, "The add-in \"" + id + "\" is not loaded: " + *bad + "."};
                return std::nullopt;
            }
        return found[0];
    }
    why = {kAddinCannotCreate, "No add-in is registered as \"" + id + "\"." + unread};
    return std::nullopt;
}

// ----- late binding -----

namespace {

// The first class of Qt's own in the chain: members from there up stay out of reach.
const QMetaObject* qtBase(const QMetaObject* mo) {
    for (; mo; mo = mo->superClass()) {
        const char* n = mo->className();
        if (n[0] == 'Q' && n[1] >= 'A' && n[1] <= 'Z' && !std::strchr(n, ':')) return mo;
    }
    return &QObject::staticMetaObject;
}

int findProperty(const QMetaObject* mo, const QString& name) {
    for (int i = qtBase(mo)->propertyCount(); i < mo->propertyCount(); ++i)
        if (name.compare(QLatin1String(mo->property(i).name()), Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// The method of that name taking `count` arguments; -1 none, -2 only with other counts.
int findMethod(const QMetaObject* mo, const QString& name, qsizetype count) {
    int result = -1;
    for (int i = qtBase(mo)->methodCount(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.access() != QMetaMethod::Public || m.methodType() == QMetaMethod::Signal) continue;
        if (name.compare(QLatin1String(m.name()), Qt::CaseInsensitive) != 0) continue;
        if (m.parameterCount() == count) return i;
        result = -2;
    }
    return result;
}

int fail(int number, QString& error, const QString& detail = {}) {
    error = QString::fromStdString(addinErrorText(number));
    if (!detail.isEmpty()) error += ": " + detail;
    return number;
}

bool convertTo(const QVariant& in, QMetaType type, QVariant& out) {
    if (type.id() == QMetaType::QVariant) {
        out = in;
        return true;
    }
    if (type.flags() & QMetaType::PointerToQObject) {
        QObject* o = in.isValid() && !in.isNull() ? in.value<QObject*>() : nullptr;
        if (in.isValid() && !in.isNull() && !o) return false;
        out = QVariant(type, &o);
        return true;
    }
    out = in.isValid() ? in : QVariant(type);
    return out.convert(type);
}

// Runs a member inside our frames only, turning what it throws into the caller's error.
template <class F>
int guarded(QString& error, F&& f) {
    try {
        f();
        return 0;
    } catch (const Failure& e) {
        error = QString::fromStdString(e.what());
        return e.number();
    } catch (const std::exception& e) {
        return fail(kAddinAutomation, error, QString::fromStdString(e.what()));
    } catch (...) {
        return fail(kAddinAutomation, error);
    }
}

QMetaType parameterType(const QMetaMethod& m, int i, bool& byRef) {
    QByteArray name = m.parameterTypeName(i);
    byRef = name.endsWith('&');
    if (byRef) name.chop(1);
    const QMetaType t = m.parameterMetaType(i);
    return t.isValid() ? t : QMetaType::fromName(name);
}

}  // namespace

int lateGet(QObject* target, const QString& name, QVariant& value, QString& error) {
    if (!target) return fail(kAddinObjectNotSet, error);
    const QMetaObject* mo = target->metaObject();
    const int p = findProperty(mo, name);
    if (p < 0) {
        // A method without arguments reads like a property.
        QVariantList none;
        if (findMethod(mo, name, 0) >= 0) return lateCall(target, name, none, value, error);
        return fail(kAddinNoMember, error, name);
    }
    const QMetaProperty prop = mo->property(p);
    const QMetaType type = prop.metaType();
    QVariant v = type.id() == QMetaType::QVariant ? QVariant() : QVariant(type);
    return guarded(error, [&] {
        int status = -1;
        void* argv[] = {type.id() == QMetaType::QVariant ? static_cast<void*>(&v) : v.data(), &v,
                        &status};
        target->qt_metacall(QMetaObject::ReadProperty, prop.propertyIndex(), argv);
        value = v;
    });
}

int latePut(QObject* target, const QString& name, const QVariant& value, QString& error) {
    if (!target) return fail(kAddinObjectNotSet, error);
    const QMetaObject* mo = target->metaObject();
    const int p = findProperty(mo, name);
    if (p < 0) return fail(kAddinNoMember, error, name);
    const QMetaProperty prop = mo->property(p);
    if (!prop.isWritable()) return fail(kAddinWrongArgs, error, name);
    QVariant v;
    if (!convertTo(value, prop.metaType(), v)) return fail(kAddinTypeMismatch, error, name);
    return guarded(error, [&] {
        int status = -1, flags = 0;
        void* argv[] = {
            prop.metaType().id() == QMetaType::QVariant ? static_cast<void*>(&v) : v.data(), &v,
            &status, &flags};
        target->qt_metacall(QMetaObject::WriteProperty, prop.propertyIndex(), argv);
    });
}

int lateCall(QObject* target, const QString& name, QVariantList& args, QVariant& result,
             QString& error) {
    if (!target) return fail(kAddinObjectNotSet, error);
    const QMetaObject* mo = target->metaObject();
    const int index = findMethod(mo, name, args.size());
    if (index == -2) return fail(kAddinWrongArgs, error, name);
    if (index < 0) {
        // A property called without arguments is read.
        if (args.isEmpty() && findProperty(mo, name) >= 0)
            return lateGet(target, name, result, error);
        return fail(kAddinNoMember, error, name);
    }
    const QMetaMethod m = mo->method(index);
    std::vector<QVariant> store(static_cast<size_t>(args.size()));
    std::vector<bool> byRef(store.size());
    std::vector<void*> argv(store.size() + 1, nullptr);
    for (size_t i = 0; i < store.size(); ++i) {
        bool ref = false;
        const QMetaType type = parameterType(m, static_cast<int>(i), ref);
        byRef[i] = ref;
        if (!type.isValid() || !convertTo(args[qsizetype(i)], type, store[i]))
            return fail(kAddinTypeMismatch, error, name);
        argv[i + 1] =
            type.id() == QMetaType::QVariant ? static_cast<void*>(&store[i]) : store[i].data();
    }
    const QMetaType rt = m.returnMetaType();
    QVariant r;
    if (rt.id() == QMetaType::QVariant)
        argv[0] = &r;
    else if (rt.isValid() && rt.id() != QMetaType::Void) {
        r = QVariant(rt);
        argv[0] = r.data();
    }
    const int status = guarded(error, [&] {
        target->qt_metacall(QMetaObject::InvokeMetaMethod, m.methodIndex(), argv.data());
    });
    if (status != 0) return status;
    for (size_t i = 0; i < store.size(); ++i)
        if (byRef[i]) args[qsizetype(i)] = store[i];
    result = r;
    return 0;
}

const QuestralAddinHost& addinHost() {
    static const QuestralAddinHost host{QUESTRAL_ADDIN_ABI, &lateGet, &latePut, &lateCall};
    return host;
}

// ----- loading -----

void* AddinLoader::library(const fs::path& file, AddinFailure& why) {
    const std::string key = file.string();
    if (auto it = libraries_.find(key); it != libraries_.end()) return it->second;
    // An absolute path: the loader searches nothing.
    void* handle = ::dlopen(key.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = ::dlerror();
        why = {kAddinBadLibrary,
               "Cannot load the add-in library " + key + ": " + (e ? e : "unknown reason") + "."};
        return nullptr;
    }
    libraries_[key] = handle;
    return handle;
}

QObject* AddinLoader::load(const std::string& id, QObject* form, AddinFailure& why) {
    const auto manifest = catalog_.find(id, why);
    if (!manifest) return nullptr;
    void* lib = library(manifest->library, why);
    if (!lib) return nullptr;
    auto create = reinterpret_cast<QuestralAddinCreate>(::dlsym(lib, QUESTRAL_ADDIN_CREATE));
    if (!create) {
        why = {kAddinNoEntry, "The library " + manifest->library.string() + " has no entry " +
                                  QUESTRAL_ADDIN_CREATE + "; it is not an add-in."};
        return nullptr;
    }
    QObject* object = nullptr;
    QString error;
    const int created = guarded(error, [&] { object = create(&addinHost(), id.c_str()); });
    if (created != 0 || !object) {
        why = {created ? created : kAddinCannotCreate,
               created ? error.toStdString()
                       : "The library " + manifest->library.string() + " cannot create \"" + id +
                             "\"."};
        return nullptr;
    }
    QVariant none;
    QVariantList noArgs;
    int status = latePut(object, "AHForm", QVariant::fromValue(form), error);
    if (status == 0) status = lateCall(object, "SetInfo", noArgs, none, error);
    if (status != 0) {
        // Nothing half-loaded is kept.
        delete object;
        why = {status, error.toStdString()};
        return nullptr;
    }
    return object;
}

// ----- registration -----

AddinRegistrar::AddinRegistrar(fs::path helper, fs::path manifestFolder, int timeoutMs,
                               QObject* parent)
    : QObject(parent),
      helper_(std::move(helper)),
      folder_(std::move(manifestFolder)),
      timeoutMs_(timeoutMs) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { finished(true); });
}

AddinRegistrar::~AddinRegistrar() {
    if (process_) {
        process_->disconnect();
        process_->kill();
        process_->waitForFinished(1000);
        delete process_;
    }
}

bool AddinRegistrar::RegSvr32(const std::string& file, bool unregister, Done done) {
    if (process_) return false;
    std::error_code ec;
    file_ = fs::canonical(file, ec);
    if (ec || !fs::is_regular_file(file_, ec)) {
        done({false, "There is no file " + file + ".", {}});
        return true;
    }
    if (unregister) {
        Result r{true, {}, {}};
        for (const auto& m : manifestsIn(folder_)) {
            std::string error;
            auto read = readManifest(m, error);
            if (read && fs::equivalent(read->library, file_, ec)) {
                fs::remove(m, ec);
                r.progIds.push_back(read->progId);
            }
        }
        done(r);
        return true;
    }
    done_ = std::move(done);
    process_ = new QProcess;
    process_->setProgram(QString::fromStdString(helper_.string()));
    process_->setArguments({QString::fromStdString(file_.string())});
    process_->setStandardInputFile(QProcess::nullDevice());
    connect(process_, &QProcess::finished, this, [this] { finished(false); });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) finished(false);
    });
    timer_.start(timeoutMs_);
    process_->start();
    return true;
}

void AddinRegistrar::finished(bool timedOut) {
    if (!process_) return;
    timer_.stop();
    QProcess* p = process_;
    process_ = nullptr;
    p->disconnect();
    Result r;
    if (timedOut) {
        p->kill();
        p->waitForFinished(1000);
        r.detail = "The registration did not end within " + std::to_string(timeoutMs_) +
                   " ms and was stopped.";
    } else if (p->error() == QProcess::FailedToStart) {
        r.detail = "The registration helper " + helper_.string() + " cannot be started.";
    } else if (p->exitStatus() != QProcess::NormalExit) {
        r.detail = "The library crashed while registering.";
    } else if (p->exitCode() != 0) {
        r.detail = p->readAllStandardError().trimmed().toStdString();
        if (r.detail.empty()) r.detail = "The registration failed.";
    } else {
        r = writeManifests(p->readAllStandardOutput().toStdString());
    }
    p->deleteLater();
    Done done = std::move(done_);
    if (done) done(r);
}

AddinRegistrar::Result AddinRegistrar::writeManifests(const std::string& output) {
    Result r;
    std::vector<std::pair<std::string, std::string>> ids;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string tag, progId, clsid;
        std::getline(fields, tag, '\t');
        std::getline(fields, progId, '\t');
        std::getline(fields, clsid, '\t');
        if (tag != "addin") continue;
        if (!isProgId(progId) || !isClassId(clsid)) {
            r.detail = "The library describes an add-in with a malformed id (\"" + progId +
                       "\", \"" + clsid + "\").";
            return r;
        }
        ids.emplace_back(progId, clsid);
    }
    if (ids.empty()) {
        r.detail = "The library describes no add-in.";
        return r;
    }
    std::error_code ec;
    fs::create_directories(folder_, ec);
    for (const auto& [progId, clsid] : ids) {
        const std::string text =
            "[Addin]\nProgID=" + progId + "\nCLSID=" + clsid + "\nLibrary=" + file_.string() + "\n";
        if (auto w = platform::writeFileAtomic(folder_ / (progId + ".addin"), text); !w) {
            r.detail = w.error;
            return r;
        }
        r.progIds.push_back(progId);
    }
    r.ok = true;
    return r;
}

namespace {
void describeToStdout(const char* progId, const char* clsid, void*) {
    std::printf("addin\t%s\t%s\n", progId ? progId : "", clsid ? clsid : "");
}
}  // namespace

int AddinRegistrar::runHelper(const std::string& library) {
    std::error_code ec;
    const fs::path file = fs::absolute(library, ec);
    if (ec || !fs::is_regular_file(file, ec)) {
        std::fprintf(stderr, "There is no file %s.\n", library.c_str());
        return 10;
    }
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = ::dlerror();
        std::fprintf(stderr, "%s is not a library that can be loaded: %s\n", library.c_str(),
                     e ? e : "");
        return 11;
    }
    auto reg = reinterpret_cast<QuestralAddinRegister>(::dlsym(handle, QUESTRAL_ADDIN_REGISTER));
    if (!reg) {
        std::fprintf(stderr, "%s has no entry %s.\n", library.c_str(), QUESTRAL_ADDIN_REGISTER);
        return 12;
    }
    const int result = reg(&describeToStdout, nullptr);
    std::fflush(stdout);
    if (result != 0) {
        std::fprintf(stderr, "The library's registration reported failure %d.\n", result);
        return 13;
    }
    return 0;
}

}  // namespace questral::hosting
