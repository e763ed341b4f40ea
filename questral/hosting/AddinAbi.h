#pragma once
// The contract between the launcher and an auto-host add-in: a shared library that exports
// one create function, described by a manifest (*.addin) that names its program id, its class
// id and the library. The launcher hands each add-in object the auto-host window through its
// property `AHForm` and then calls its method `SetInfo`; the add-in reaches the window's
// variables and methods by name through the host's late-binding calls below, with arguments
// by reference and the errors the members raise.
//
// This header is all an add-in needs besides Qt Core: it holds no launcher code.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#define QUESTRAL_ADDIN_ABI 1
// The exported names.
#define QUESTRAL_ADDIN_CREATE "questral_addin_create"
#define QUESTRAL_ADDIN_REGISTER "questral_addin_register"

extern "C" {

// Late binding on any object the launcher hands out (the window, what its members return).
// Each call returns 0, or an error number with its description in `error`. Names are matched
// without regard to case; `args` are by reference: a member that assigns to an argument changes
// the list's element.
struct QuestralAddinHost {
    int abi;
    int (*get)(QObject* target, const QString& name, QVariant& value, QString& error);
    int (*put)(QObject* target, const QString& name, const QVariant& value, QString& error);
    int (*call)(QObject* target, const QString& name, QVariantList& args, QVariant& result,
                QString& error);
};

// questral_addin_create(host, id): a new object of the class `id` names (its program id or
// class id, as in the manifest), owned by the launcher from then on; null for an id the library
// does not know or an ABI it was not built for.
typedef QObject* (*QuestralAddinCreate)(const QuestralAddinHost* host, const char* id);

// questral_addin_register(describe, context): calls describe once for each class the library
// offers, then returns 0 on success. The registration helper runs it in a process of its own.
typedef void (*QuestralAddinDescribe)(const char* progId, const char* clsid, void* context);
typedef int (*QuestralAddinRegister)(QuestralAddinDescribe describe, void* context);
}

namespace questral::addin {

// The error a late-bound call raised; number 0 when it went well.
struct Error {
    int number = 0;
    QString text;
    explicit operator bool() const { return number != 0; }
};

// A launcher object seen through the host's late binding.
class Late {
public:
    Late(const QuestralAddinHost* host, QObject* target) : host_(host), target_(target) {}

    QObject* object() const { return target_; }
    QVariant get(const QString& name, Error* error = nullptr) const {
        QVariant value;
        Error e;
        e.number = host_ ? host_->get(target_, name, value, e.text) : 91;
        return finish(e, error), value;
    }
    bool put(const QString& name, const QVariant& value, Error* error = nullptr) const {
        Error e;
        e.number = host_ ? host_->put(target_, name, value, e.text) : 91;
        return finish(e, error);
    }
    QVariant call(const QString& name, QVariantList& args, Error* error = nullptr) const {
        QVariant result;
        Error e;
        e.number = host_ ? host_->call(target_, name, args, result, e.text) : 91;
        return finish(e, error), result;
    }
    QVariant call(const QString& name, Error* error = nullptr) const {
        QVariantList none;
        return call(name, none, error);
    }

private:
    static bool finish(const Error& e, Error* out) {
        if (out) *out = e;
        return e.number == 0;
    }
    const QuestralAddinHost* host_;
    QObject* target_;
};

}  // namespace questral::addin
