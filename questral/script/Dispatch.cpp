/*
 * Resolves script member access by name on ScriptObject instances through Qt's meta-object system.
 * getMember and setMember first pass the object through required, which rejects null and
 * non-ScriptObject values. They then try a property, then a public method chosen by argument
 * count, then the object's getDynamic. Arguments and assigned values go through converted to the
 * target meta type, and calls go straight into qt_metacall. ClockAfterCall reads the time budget
 * after every method call and property write. ClassMembers, getProperty and setProperty give
 * engines an index-based path that reaches the same properties as the by-name lookup.
 */
#include "questral/script/Dispatch.h"

#include <QHash>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSet>
#include <vector>

#include "platform/qt/MetaMembers.h"
#include "questral/script/ScriptHost.h"

namespace questral::script {

QString ScriptObject::scriptTypeName() const {
    // Keeps the text after the last "::": "questral::script::Form" gives "Form", and a class name
    // with no "::" is returned whole.
    return QString::fromLatin1(metaObject()->className()).section(QLatin1String("::"), -1);
}
bool ScriptObject::getDynamic(const QString&, QVariant&) const { return false; }
bool ScriptObject::items(QVariantList&) const { return false; }

namespace {

// Builds the message from ErrorText and appends the member name, shortened by CutText and quoted,
// when one is given. Never returns.
[[noreturn]] void fail(int32_t number, const QString& member = {}) {
    std::string text = ErrorText(number);
    if (!member.isEmpty()) text += ": '" + CutText(member).toStdString() + "'";
    throw DispatchError(number, text);
}

// Members ScriptObject and QObject declare stay out of a script's reach.
int findProperty(const QMetaObject* mo, const QString& name) {
    // Lookup starts at ScriptObject's property count, so inherited properties are never matched,
    // whatever their case.
    return platform::findPropertyNoCase(mo, ScriptObject::staticMetaObject.propertyCount(), name);
}

// The argument count selects among overloads; getMember reads a result of -2 as "name exists but
// no overload takes this many arguments".
int findMethod(const QMetaObject* mo, const QString& name, qsizetype count) {
    return platform::findMethodNoCase(mo, ScriptObject::staticMetaObject.methodCount(), name,
                                      count);
}

QObject* objectIn(const QVariant& v) {
    // Yields the pointer only for QObject-pointer meta types; such a variant may still hold null.
    if (v.metaType().flags() & QMetaType::PointerToQObject)
        return *static_cast<QObject* const*>(v.constData());
    return nullptr;
}

// A QVariant target takes the value unchanged. An invalid (empty) value becomes the target type's
// default, for example 0 for Int.
QVariant converted(const QVariant& value, QMetaType type) {
    if (type.id() == QMetaType::QVariant) return value;
    if (!value.isValid()) return QVariant(type);
    if (type.flags() & QMetaType::PointerToQObject) {
        // Null and object values become a QObject* variant; anything else, such as a string, is a
        // type mismatch.
        if (value.isNull() || objectIn(value)) return QVariant::fromValue(objectIn(value));
        fail(kErrTypeMismatch);
    }
    if (type.id() == QMetaType::Int || type.id() == QMetaType::Double ||
        type.id() == QMetaType::LongLong) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok && value.metaType().id() != QMetaType::Bool) fail(kErrTypeMismatch);
        if (type.id() == QMetaType::Double) return QVariant(d);
        // LongLong targets are also limited to the int range and returned as int; a NaN fails both
        // comparisons and so counts as overflow.
        if (!(d <= 2147483647.0 && d >= -2147483648.0)) fail(kErrOverflow);  // NaN too
        // True becomes -1 and False 0; other values round to nearest, and under the default
        // rounding mode halves go to even, so 2.5 gives 2 and 3.5 gives 4.
        return QVariant(value.metaType().id() == QMetaType::Bool
                            ? (value.toBool() ? -1 : 0)
                            : static_cast<int>(std::nearbyint(d)));
    }
    QVariant v = value;
    if (!v.convert(type)) fail(kErrTypeMismatch);
    return v;
}

// A native member may block (a box, a sound, a pause) or work for long: the clock is read after
// each one, so that the script stops at its next step once its time is up.
struct ClockAfterCall {
    // Runs whether the member returns or throws, so the budget is checked after every native call.
    ~ClockAfterCall() {
        if (TimeBudget* b = TimeBudget::current()) b->checkpoint();
    }
};

// Builds the raw argv that moc code expects: slot 0 receives the return value and slot i+1 points
// at converted argument i.
QVariant invoke(QObject* object, const QMetaMethod& method, const QVariantList& args) {
    ClockAfterCall clock;
    std::vector<QVariant> store;
    // Reserving first keeps push_back from reallocating, which would leave pointers already stored
    // in argv dangling.
    store.reserve(args.size());
    std::vector<void*> argv(args.size() + 1, nullptr);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QMetaType type = method.parameterMetaType(static_cast<int>(i));
        store.push_back(converted(args[i], type));
        // A QVariant parameter receives the variant itself; any other parameter receives a pointer
        // to the variant's payload.
        argv[i + 1] = type.id() == QMetaType::QVariant ? static_cast<void*>(&store.back())
                                                       : store.back().data();
    }
    QVariant result;
    const QMetaType rt = method.returnMetaType();
    // A void return leaves argv[0] null and the result empty; any other type gets a
    // default-constructed variant for the member to write into.
    if (rt.id() == QMetaType::QVariant) {
        argv[0] = &result;
    } else if (rt.isValid() && rt.id() != QMetaType::Void) {
        result = QVariant(rt);
        argv[0] = result.data();
    }
    // Straight into the moc code of our own class: a DispatchError thrown by the member then
    // unwinds through our frames only.
    object->qt_metacall(QMetaObject::InvokeMetaMethod, method.methodIndex(), argv.data());
    return result;
}

QVariant readProperty(QObject* object, const QMetaProperty& prop) {
    const QMetaType type = prop.metaType();
    QVariant value = type.id() == QMetaType::QVariant ? QVariant() : QVariant(type);
    int status = -1;
    // Read argv layout: data pointer, the variant, and a status word.
    void* argv[] = {type.id() == QMetaType::QVariant ? static_cast<void*>(&value) : value.data(),
                    &value, &status};
    object->qt_metacall(QMetaObject::ReadProperty, prop.propertyIndex(), argv);
    return value;
}

// The value arrives already converted to the property's type. A failed conversion throws before
// this point, so no clock check happens then.
void writeProperty(QObject* object, const QMetaProperty& prop, QVariant value) {
    ClockAfterCall clock;
    int status = -1;
    int flags = 0;
    void* argv[] = {
        prop.metaType().id() == QMetaType::QVariant ? static_cast<void*>(&value) : value.data(),
        &value, &status, &flags};
    object->qt_metacall(QMetaObject::WriteProperty, prop.propertyIndex(), argv);
}

// A QObject that is not a ScriptObject fails with kErrNoMember, so to a script it looks like an
// object with no members.
ScriptObject* required(QObject* object) {
    if (!object) fail(kErrObjectNotSet);
    ScriptObject* so = reachable(object);
    if (!so) fail(kErrNoMember);
    return so;
}

}  // namespace

ScriptObject* reachable(QObject* object) { return qobject_cast<ScriptObject*>(object); }

// Never throws for an unknown name. Unlike getMember, it accepts a method of any arity, since it
// reports only the kind.
MemberKind memberKind(QObject* object, const QString& name) {
    ScriptObject* so = reachable(object);
    if (!so) return MemberKind::None;
    const QMetaObject* mo = so->metaObject();
    if (findProperty(mo, name) >= 0) return MemberKind::Property;
    const int first = ScriptObject::staticMetaObject.methodCount();
    for (int i = first; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.access() == QMetaMethod::Public && m.methodType() != QMetaMethod::Signal &&
            name.compare(QLatin1String(m.name()), Qt::CaseInsensitive) == 0)
            return MemberKind::Method;
    }
    QVariant dummy;
    if (so->getDynamic(name, dummy)) return MemberKind::Dynamic;
    return MemberKind::None;
}

// A default member that is itself a property holding an object hands the arguments on again
// through getMember.
QVariant callDefault(QObject* object, const QVariantList& args) {
    ScriptObject* so = required(object);
    const QString member = so->defaultMember();
    if (member.isEmpty()) fail(kErrNoMember);
    return getMember(so, member, args);
}

// Precedence is property, then method, then dynamic member, so a property hides a method or
// control of the same name.
QVariant getMember(QObject* object, const QString& name, const QVariantList& args) {
    ScriptObject* so = required(object);
    const QMetaObject* mo = so->metaObject();
    const int p = findProperty(mo, name);
    if (p >= 0) {
        QVariant value = readProperty(so, mo->property(p));
        if (args.isEmpty()) return value;
        // With arguments, the property's value must be an object; for example, a property holding
        // a collection, called with (2), reads the collection and passes 2 to the collection's
        // default member.
        if (QObject* inner = objectIn(value)) return callDefault(inner, args);
        fail(kErrWrongArgs, name);
    }
    const int m = findMethod(mo, name, args.size());
    if (m >= 0) return invoke(so, mo->method(m), args);
    if (m == -2) fail(kErrWrongArgs, name);
    QVariant value;
    if (so->getDynamic(name, value)) {
        if (args.isEmpty()) return value;
        if (QObject* inner = objectIn(value)) return callDefault(inner, args);
        fail(kErrWrongArgs, name);
    }
    fail(kErrNoMember, name);
}

// Only properties can be assigned; methods are never targets.
void setMember(QObject* object, const QString& name, const QVariant& value) {
    ScriptObject* so = required(object);
    const QMetaObject* mo = so->metaObject();
    const int p = findProperty(mo, name);
    if (p < 0) {
        QVariant inner;
        if (so->getDynamic(name, inner)) {
            // Assigning to a control by name sets its default property, as the old runtime did.
            if (QObject* target = objectIn(inner)) {
                ScriptObject* ts = required(target);
                if (!ts->defaultMember().isEmpty())
                    return setMember(ts, ts->defaultMember(), value);
            }
        }
        // Also reached when the dynamic value is not an object or has no default member.
        fail(kErrNoMember, name);
    }
    const QMetaProperty prop = mo->property(p);
    if (!prop.isWritable()) fail(kErrIllegalAssignment, name);
    // Conversion may throw a type mismatch or overflow before any write happens.
    writeProperty(so, prop, converted(value, prop.metaType()));
}

// Properties are listed first, then methods not shadowed by a property of any case; duplicates are
// skipped by exact name.
std::vector<ClassMember> ClassMembers(const QMetaObject* mo) {
    std::vector<ClassMember> out;
    QSet<QString> seen;
    for (int i = ScriptObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        const QString name = QLatin1String(mo->property(i).name());
        if (seen.contains(name)) continue;
        seen.insert(name);
        // The index is looked up again by name so that it matches what a case-blind lookup finds
        // when several properties differ only in case.
        const int index = findProperty(mo, name);
        const QMetaType type = mo->property(index).metaType();
        out.push_back(
            {name, index,
             type.id() == QMetaType::QVariant || bool(type.flags() & QMetaType::PointerToQObject)});
    }
    for (int i = ScriptObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.access() != QMetaMethod::Public || m.methodType() == QMetaMethod::Signal) continue;
        const QString name = QLatin1String(m.name());
        // A property of that name, in any case, comes first.
        if (seen.contains(name) || findProperty(mo, name) >= 0) continue;
        seen.insert(name);
        // Methods carry no index and are always marked as possibly yielding objects.
        out.push_back({name, -1, true});
    }
    return out;
}

namespace {
// Refuses indexes outside the class's own range, matching what findProperty can reach.
QMetaProperty visibleProperty(ScriptObject* so, int index) {
    const QMetaObject* mo = so->metaObject();
    if (index < ScriptObject::staticMetaObject.propertyCount() || index >= mo->propertyCount())
        fail(kErrNoMember);
    return mo->property(index);
}
}  // namespace

QVariant getProperty(QObject* object, int index) {
    ScriptObject* so = required(object);
    return readProperty(so, visibleProperty(so, index));
}

void setProperty(QObject* object, int index, const QVariant& value) {
    ScriptObject* so = required(object);
    const QMetaProperty prop = visibleProperty(so, index);
    if (!prop.isWritable()) fail(kErrIllegalAssignment, QLatin1String(prop.name()));
    writeProperty(so, prop, converted(value, prop.metaType()));
}

// Drops repeated names and any name that a property or method hides, as decided by memberKind.
QStringList dynamicNames(QObject* object) {
    ScriptObject* so = reachable(object);
    QStringList out;
    if (!so) return out;
    for (const QString& name : so->dynamicNames())
        if (!out.contains(name) && memberKind(so, name) == MemberKind::Dynamic) out.push_back(name);
    return out;
}

// Null and plain QObjects both report "Object".
QString typeNameOf(QObject* object) {
    if (ScriptObject* so = reachable(object)) return so->scriptTypeName();
    return QStringLiteral("Object");
}

}  // namespace questral::script
