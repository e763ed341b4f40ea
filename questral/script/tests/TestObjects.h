/*
 * Provides three script objects that a script host reaches by late binding: a form, a collection
 * of controls, and the controls. The form's constructor creates the collection and three controls,
 * all parented to the form. The collection and the form both read the collection's list, so a
 * control is reachable as Controls(i), as Controls("name") and as a member of the form by name.
 * Public fields let a test read what a script changed, such as the form's caption, moved and log.
 */
#pragma once
// Small script objects for the host's tests: a window with a caption, a collection of controls
// and a control whose default member is its caption.

#include <QVariant>
#include <vector>

#include "questral/script/Dispatch.h"

namespace questral::script::testing {

// A control that scripts see as type CommandButton. Its default member is Caption, and the caption
// starts out equal to the name given at construction.
class TestControl : public ScriptObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER caption)
    Q_PROPERTY(QString Name MEMBER name)
    Q_PROPERTY(int Left MEMBER left)
public:
    TestControl(QString n, QObject* parent) : ScriptObject(parent), name(std::move(n)) {
        caption = name;
    }
    QString scriptTypeName() const override { return QStringLiteral("CommandButton"); }
    QString defaultMember() const override { return QStringLiteral("Caption"); }
    Q_INVOKABLE int Twice(int v) const { return 2 * v; }
    QString caption, name;
    int left = 0;
};

class TestControls : public ScriptObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    using ScriptObject::ScriptObject;
    QString scriptTypeName() const override { return QStringLiteral("Object"); }
    QString defaultMember() const override { return QStringLiteral("Item"); }
    int Count() const { return static_cast<int>(list.size()); }
    // A string key matches control names without regard to case, and the first match wins. Any
    // other key goes through toInt, so a key of 1 gives the second control. Both an unknown name
    // and an index outside 0..Count-1 throw DispatchError 9.
    Q_INVOKABLE QObject* Item(const QVariant& key) const {
        if (key.metaType().id() == QMetaType::QString) {
            for (TestControl* c : list) {
                if (c->name.compare(key.toString(), Qt::CaseInsensitive) == 0) return c;
            }
            throw DispatchError(9, "Subscript out of range");
        }
        const int i = key.toInt();
        if (i < 0 || i >= Count()) throw DispatchError(9, "Subscript out of range");
        return list[static_cast<size_t>(i)];
    }
    // Appends every control in list order as a QObject* variant and reports success; this gives
    // For Each its order.
    bool items(QVariantList& out) const override {
        for (TestControl* c : list) out.push_back(QVariant::fromValue<QObject*>(c));
        return true;
    }
    std::vector<TestControl*> list;
};

class TestForm : public ScriptObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER caption)
    Q_PROPERTY(int Width MEMBER width)
    Q_PROPERTY(QObject* Controls READ Controls)
    Q_PROPERTY(QObject* Picture MEMBER picture)
public:
    // The list holds plain pointers. The collection and all three controls have the form as their
    // Qt parent, so they are freed with it.
    explicit TestForm(QObject* parent = nullptr)
        : ScriptObject(parent), controls(new TestControls(this)) {
        for (const char* n : {"Command1", "Label1", "Timer1"})
            controls->list.push_back(new TestControl(QString::fromLatin1(n), this));
    }
    QString scriptTypeName() const override { return QStringLiteral("Form"); }
    QObject* Controls() const { return controls; }
    // Lets a script name a control as if it were a member of the form: Form1.label1 finds Label1.
    // A name that matches no control returns false and leaves out untouched.
    bool getDynamic(const QString& name, QVariant& out) const override {
        for (TestControl* c : controls->list) {
            if (c->name.compare(name, Qt::CaseInsensitive) == 0) {
                out = QVariant::fromValue<QObject*>(c);
                return true;
            }
        }
        return false;
    }
    QStringList dynamicNames() const override {
        QStringList out;
        for (TestControl* c : controls->list) out.push_back(c->name);
        return out;
    }
    // Stores the arguments as "l,t", so Move 10, 20 leaves moved as "10,20".
    Q_INVOKABLE void Move(int l, int t) { moved = QStringLiteral("%1,%2").arg(l).arg(t); }
    Q_INVOKABLE QString Log() const { return log; }
    // Each call appends its text and a semicolon, so calls in sequence build a log such as "a;b;".
    Q_INVOKABLE void Record(const QString& s) { log += s + QLatin1Char(';'); }
    QString caption = QStringLiteral("Main"), moved, log;
    int width = 4800;
    QObject* picture = nullptr;
    // Set once in the constructor. Controls() and getDynamic both read its list.
    TestControls* controls;
};

}  // namespace questral::script::testing
