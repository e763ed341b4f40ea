#pragma once
// Late binding by member name over Qt's meta-object system, for both script engines. Only
// objects derived from ScriptObject are reachable, and only the members their own classes
// declare: QObject's own slots (deleteLater, setObjectName, ...) stay out of a script's reach.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <stdexcept>
#include <vector>

namespace questral::script {

// Base of every object a script may see. Members are called straight through the class's own
// moc code, so a member may throw DispatchError to raise a script error. Subclasses declare
// Q_PROPERTYs and Q_INVOKABLEs under the old runtime's member names; the names are matched
// case-blind.
class ScriptObject : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // What TypeName gives ("CommandButton", "Form", ...); the class name by default.
    virtual QString scriptTypeName() const;
    // The member used when the object stands where a value is needed, or is called with
    // arguments and no member name ("" when it has none).
    virtual QString defaultMember() const { return {}; }
    // Members a subclass resolves at run time (a form's controls by name). False: no such
    // member.
    virtual bool getDynamic(const QString& name, QVariant& out) const;
    // The names getDynamic knows now.
    virtual QStringList dynamicNames() const { return {}; }
    // The elements For Each walks; false for an object that is not a collection.
    virtual bool items(QVariantList& out) const;
    // An object the script made itself (a Class instance), which native code never holds.
    virtual bool scriptOwned() const { return false; }
};

// A failure the engines turn into their own error objects.
class DispatchError : public std::runtime_error {
public:
    DispatchError(int32_t number, const std::string& text)
        : std::runtime_error(text), number_(number) {}
    int32_t number() const { return number_; }

private:
    int32_t number_;
};

enum class MemberKind { None, Property, Method, Dynamic };

// The kind of a member, so that JScript can hand out a function for a method.
MemberKind memberKind(QObject* object, const QString& name);
// Reads a property, or calls a method with `args` (a property with arguments is read and its
// value indexed through its default member). Throws DispatchError.
QVariant getMember(QObject* object, const QString& name, const QVariantList& args = {});
void setMember(QObject* object, const QString& name, const QVariant& value);
// The object's default member, called with arguments (a collection's Item).
QVariant callDefault(QObject* object, const QVariantList& args);
QString typeNameOf(QObject* object);

// The members a script sees on objects of a class, each name once as the class writes it, for an
// engine that looks them up once per class. A property's index is the one a lookup by that name
// finds; a method has none.
struct ClassMember {
    QString name;
    int property = -1;
    bool holdsObjects = false;  // the property's value may be an object
};
std::vector<ClassMember> ClassMembers(const QMetaObject* mo);
// A property by its index (of ClassMembers), as getMember and setMember reach it by name.
QVariant getProperty(QObject* object, int index);
void setProperty(QObject* object, int index, const QVariant& value);
// The names the object resolves at run time that no property or method of its class hides, each
// once (a control array shares its name).
QStringList dynamicNames(QObject* object);
// Null when the object is not a ScriptObject (and so not reachable at all).
ScriptObject* reachable(QObject* object);

}  // namespace questral::script
