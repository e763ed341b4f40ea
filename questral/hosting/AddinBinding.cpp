// The late binding add-ins call the launcher's objects through, and loading an add-in.

#include <dlfcn.h>

#include <QMetaMethod>
#include <QMetaProperty>
#include <cstring>

#include "platform/qt/MetaMembers.h"
#include "questral/hosting/Addins.h"

namespace questral::hosting {

namespace fs = std::filesystem;

// ----- late binding -----

namespace {

// The first class of Qt's own in the chain: members from there up stay out of reach.
const QMetaObject* qtBase(const QMetaObject* mo) {
    // Walks from the object's own class up its superclasses and takes the first whose name is "Q",
    // a capital letter and no "::" as Qt's own. Its member counts become the offset below which
    // names are not matched. For a form class deriving from QWidget, QWidget's counts are used, so
    // QWidget's and QObject's members stay hidden.
    for (; mo; mo = mo->superClass()) {
        const char* n = mo->className();
        if (n[0] == 'Q' && n[1] >= 'A' && n[1] <= 'Z' && !std::strchr(n, ':')) return mo;
    }
    // With no such class in the chain, only QObject's members are hidden.
    return &QObject::staticMetaObject;
}

int findProperty(const QMetaObject* mo, const QString& name) {
    return platform::findPropertyNoCase(mo, qtBase(mo)->propertyCount(), name);
}

int findMethod(const QMetaObject* mo, const QString& name, qsizetype count) {
    // `count` is the number of arguments the caller passes; lateCall reads a result of -2 as a
    // name that exists but does not take that many.
    return platform::findMethodNoCase(mo, qtBase(mo)->methodCount(), name, count);
}

// Sets the text from the number and appends the detail, so kErrNoMember with detail "Foo" gives
// "Object doesn't support this property or method: Foo". Returns the number, so callers can return
// it directly.
int fail(int number, QString& error, const QString& detail = {}) {
    error = QString::fromStdString(addinErrorText(number));
    if (!detail.isEmpty()) error += ": " + detail;
    return number;
}

// Prepares a value for a slot of type `type`. A QVariant slot takes the input as it is. A
// QObject-pointer slot takes an empty or null input as nullptr but refuses a non-null value that
// holds no QObject. Any other type starts from a default value when the input is invalid, and
// `convert` decides the result.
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
    // An AddinError keeps its own number and text. Any other exception becomes kErrAutomation with
    // the exception's message as detail, so nothing thrown crosses back into the add-in.
    try {
        f();
        return 0;
    } catch (const AddinError& e) {
        error = QString::fromStdString(e.what());
        return e.number();
    } catch (const std::exception& e) {
        return fail(kErrAutomation, error, QString::fromStdString(e.what()));
    } catch (...) {
        return fail(kErrAutomation, error);
    }
}

// `byRef` is taken from the declared type name ending in "&". When Qt has no meta type for the
// parameter, the bare name without "&" is looked up instead.
QMetaType parameterType(const QMetaMethod& m, int i, bool& byRef) {
    QByteArray name = m.parameterTypeName(i);
    byRef = name.endsWith('&');
    if (byRef) name.chop(1);
    const QMetaType t = m.parameterMetaType(i);
    return t.isValid() ? t : QMetaType::fromName(name);
}

}  // namespace

int lateGet(QObject* target, const QString& name, QVariant& value, QString& error) {
    if (!target) return fail(kErrObjectNotSet, error);
    const QMetaObject* mo = target->metaObject();
    const int p = findProperty(mo, name);
    if (p < 0) {
        // A method without arguments reads like a property.
        QVariantList none;
        if (findMethod(mo, name, 0) >= 0) return lateCall(target, name, none, value, error);
        return fail(kErrNoMember, error, name);
    }
    const QMetaProperty prop = mo->property(p);
    const QMetaType type = prop.metaType();
    // `v` holds default storage of the property's type, and the read writes into `v.data()`. A
    // QVariant-typed property is written into `v` itself.
    QVariant v = type.id() == QMetaType::QVariant ? QVariant() : QVariant(type);
    return guarded(error, [&] {
        int status = -1;
        // Slot 0 receives the value, slot 1 is the variant and slot 2 is the status.
        void* argv[] = {type.id() == QMetaType::QVariant ? static_cast<void*>(&v) : v.data(), &v,
                        &status};
        target->qt_metacall(QMetaObject::ReadProperty, prop.propertyIndex(), argv);
        value = v;
    });
}

// A read-only property gives kErrWrongArgs, whose text covers an invalid property assignment. A
// value that cannot be converted gives kErrTypeMismatch, and the setter does not run.
int latePut(QObject* target, const QString& name, const QVariant& value, QString& error) {
    if (!target) return fail(kErrObjectNotSet, error);
    const QMetaObject* mo = target->metaObject();
    const int p = findProperty(mo, name);
    if (p < 0) return fail(kErrNoMember, error, name);
    const QMetaProperty prop = mo->property(p);
    if (!prop.isWritable()) return fail(kErrWrongArgs, error, name);
    QVariant v;
    if (!convertTo(value, prop.metaType(), v)) return fail(kErrTypeMismatch, error, name);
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
    if (!target) return fail(kErrObjectNotSet, error);
    const QMetaObject* mo = target->metaObject();
    // Overloads are told apart only by argument count.
    const int index = findMethod(mo, name, args.size());
    if (index == -2) return fail(kErrWrongArgs, error, name);
    if (index < 0) {
        // A property called without arguments is read.
        if (args.isEmpty() && findProperty(mo, name) >= 0)
            return lateGet(target, name, result, error);
        return fail(kErrNoMember, error, name);
    }
    const QMetaMethod m = mo->method(index);
    // `store` owns the converted arguments and `argv[i + 1]` points into it. Both are sized before
    // the loop, so `store` never reallocates and these pointers stay valid. `argv[0]` is kept for
    // the return value.
    std::vector<QVariant> store(static_cast<size_t>(args.size()));
    std::vector<bool> byRef(store.size());
    std::vector<void*> argv(store.size() + 1, nullptr);
    for (size_t i = 0; i < store.size(); ++i) {
        bool ref = false;
        const QMetaType type = parameterType(m, static_cast<int>(i), ref);
        byRef[i] = ref;
        // Any argument whose type is unknown or does not convert fails the whole call before the
        // member runs.
        if (!type.isValid() || !convertTo(args[qsizetype(i)], type, store[i]))
            return fail(kErrTypeMismatch, error, name);
        argv[i + 1] =
            type.id() == QMetaType::QVariant ? static_cast<void*>(&store[i]) : store[i].data();
    }
    const QMetaType rt = m.returnMetaType();
    QVariant r;
    // A void or unknown return type leaves `argv[0]` null, so `result` comes back as an empty
    // variant.
    if (rt.id() == QMetaType::QVariant)
        argv[0] = &r;
    else if (rt.isValid() && rt.id() != QMetaType::Void) {
        r = QVariant(rt);
        argv[0] = r.data();
    }
    const int status = guarded(error, [&] {
        target->qt_metacall(QMetaObject::InvokeMetaMethod, m.methodIndex(), argv.data());
    });
    // On an error the caller's `args` are left as they were.
    if (status != 0) return status;
    // Only by-reference parameters are copied back. Passing {5} to a member taking `int&` that
    // sets it to 7 leaves args[0] as 7.
    for (size_t i = 0; i < store.size(); ++i)
        if (byRef[i]) args[qsizetype(i)] = store[i];
    result = r;
    return 0;
}

// A single static table whose address stays valid for the whole process, as add-ins keep the
// pointer they were given.
const QuestralAddinHost& addinHost() {
    static const QuestralAddinHost host{QUESTRAL_ADDIN_ABI, &lateGet, &latePut, &lateCall};
    return host;
}

// ----- loading -----

void* AddinLoader::library(const fs::path& file, AddinFailure& why) {
    const std::string key = file.string();
    // Each path is opened once; later loads reuse the handle.
    if (auto it = libraries_.find(key); it != libraries_.end()) return it->second;
    // An absolute path: the loader searches nothing.
    void* handle = ::dlopen(key.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = ::dlerror();
        why = {kErrBadLibrary,
               "Cannot load the add-in library " + key + ": " + (e ? e : "unknown reason") + "."};
        return nullptr;
    }
    libraries_[key] = handle;
    return handle;
}

QObject* AddinLoader::load(const std::string& id, QObject* form, AddinFailure& why) {
    // `find` has already refused manifests and libraries that fail the ownership checks, so
    // nothing is opened before them.
    const auto manifest = catalog_.find(id, why);
    if (!manifest) return nullptr;
    void* lib = library(manifest->library, why);
    if (!lib) return nullptr;
    auto create = reinterpret_cast<QuestralAddinCreate>(::dlsym(lib, QUESTRAL_ADDIN_CREATE));
    if (!create) {
        why = {kErrNoEntry, "The library " + manifest->library.string() + " has no entry " +
                                QUESTRAL_ADDIN_CREATE + "; it is not an add-in."};
        return nullptr;
    }
    QObject* object = nullptr;
    QString error;
    // The create entry runs under `guarded`, so an exception from it becomes an error number. A
    // null result without an exception becomes kErrCannotCreate below.
    const int created = guarded(error, [&] { object = create(&addinHost(), id.c_str()); });
    if (created != 0 || !object) {
        why = {created ? created : kErrCannotCreate,
               created ? error.toStdString()
                       : "The library " + manifest->library.string() + " cannot create \"" + id +
                             "\"."};
        return nullptr;
    }
    QVariant none;
    QVariantList noArgs;
    // AHForm must be set before SetInfo, and SetInfo is skipped when the assignment fails.
    // `convertTo` turns the form into the property's pointer type.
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

}  // namespace questral::hosting
