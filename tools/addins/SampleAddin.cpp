// Sample auto-host add-ins, one library, several classes, for tests and as an example:
//   QarnSample.ListStarter  loads the map list named by $QARN_SAMPLE_LIST and starts it
//   QarnSample.Probe        makes any late-bound call a test asks for and reports what it saw
//   QarnSample.Reloader     reloads the add-ins from its SetInfo, releasing itself
//   QarnSample.Thrower      throws from SetInfo
//   QarnSample.NoInfo       has no SetInfo
#include <QPointer>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "questral/hosting/AddinAbi.h"

namespace {

using questral::addin::Error;
using questral::addin::Late;

// Base of every sample class. The host sets the form through the AHForm property, and form()
// builds a new Late from the host and the current form on each call, so the next call uses a form
// that was replaced in the meantime.
class SampleBase : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* AHForm READ ahForm WRITE setAHForm)
public:
    explicit SampleBase(const QuestralAddinHost* host) : host_(host) {}
    QObject* ahForm() const { return form_; }
    void setAHForm(QObject* form) { form_ = form; }

protected:
    Late form() const { return Late(host_, form_); }
    const QuestralAddinHost* host_;
    // A QPointer reads as null once the form object is destroyed, so form_ never points at a
    // deleted object.
    QPointer<QObject> form_;
};

class ListStarter final : public SampleBase {
    Q_OBJECT
public:
    using SampleBase::SampleBase;
    Q_INVOKABLE void SetInfo() {
        // When the variable is unset, an empty list name is passed; LoadList comes first and
        // StartList second.
        const char* list = std::getenv("QARN_SAMPLE_LIST");
        QVariantList args{QString::fromLocal8Bit(list ? list : "")};
        form().call("LoadList", args);
        form().call("StartList");
    }
};

class Probe final : public SampleBase {
    Q_OBJECT
    Q_PROPERTY(int InfoCalls READ infoCalls)
public:
    using SampleBase::SampleBase;
    int infoCalls() const { return calls_; }
    // Counts how often the host called SetInfo; tests read the count back through the InfoCalls
    // property.
    Q_INVOKABLE void SetInfo() { ++calls_; }
    // [result, the arguments after the call, error number, error text]
    Q_INVOKABLE QVariantList Try(const QString& name, const QVariantList& args) {
        // A copy, because the call may write back into its arguments; the second entry of the
        // result shows what it left there.
        QVariantList a = args;
        Error e;
        const QVariant r = form().call(name, a, &e);
        return {r, QVariant(a), e.number, e.text};
    }
    Q_INVOKABLE QVariantList TryGet(const QString& name) {
        Error e;
        const QVariant r = form().get(name, &e);
        // The second entry is empty so the reply keeps Try's four-entry shape.
        return {r, QVariant(), e.number, e.text};
    }
    Q_INVOKABLE QVariantList TryPut(const QString& name, const QVariant& value) {
        Error e;
        form().put(name, value, &e);
        return {QVariant(), QVariant(), e.number, e.text};
    }

private:
    int calls_ = 0;
};

class Reloader final : public SampleBase {
    Q_OBJECT
public:
    using SampleBase::SampleBase;
    Q_INVOKABLE void SetInfo() { form().call("LoadAddins"); }
};

class Thrower final : public SampleBase {
    Q_OBJECT
public:
    using SampleBase::SampleBase;
    Q_INVOKABLE void SetInfo() { throw std::runtime_error("The sample add-in refuses to start."); }
};

// Declares no SetInfo at all, unlike its siblings.
class NoInfo final : public SampleBase {
    Q_OBJECT
public:
    using SampleBase::SampleBase;
};

// One row of the class table: an id matches either progId or clsid, and make builds the object.
struct Class {
    const char* progId;
    const char* clsid;
    QObject* (*make)(const QuestralAddinHost*);
};

template <class T>
QObject* make(const QuestralAddinHost* host) {
    // The object is built with no Qt parent, and nothing in this library keeps or deletes it.
    return new T(host);
}

const Class kClasses[] = {
    {"QarnSample.ListStarter", "{6A1D3F2E-0C4B-4E8A-9F10-5B2C7D8E9A01}", &make<ListStarter>},
    {"QarnSample.Probe", "{6A1D3F2E-0C4B-4E8A-9F10-5B2C7D8E9A02}", &make<Probe>},
    {"QarnSample.Reloader", "{6A1D3F2E-0C4B-4E8A-9F10-5B2C7D8E9A03}", &make<Reloader>},
    {"QarnSample.Thrower", "{6A1D3F2E-0C4B-4E8A-9F10-5B2C7D8E9A04}", &make<Thrower>},
    {"QarnSample.NoInfo", "{6A1D3F2E-0C4B-4E8A-9F10-5B2C7D8E9A05}", &make<NoInfo>},
};

// strcasecmp ignores ASCII case, so "qarnsample.probe" matches, and so does a clsid written in
// lower case.
bool sameNoCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

}  // namespace

extern "C" __attribute__((visibility("default"))) QObject* questral_addin_create(
    const QuestralAddinHost* host, const char* id) {
    // A host built for another ABI, or a null id, gets no object at all.
    if (!host || host->abi != QUESTRAL_ADDIN_ABI || !id) return nullptr;
    // The first matching row wins; for example, "QARNSAMPLE.PROBE" matches the second row and
    // builds a Probe.
    for (const auto& c : kClasses)
        if (sameNoCase(id, c.progId) || sameNoCase(id, c.clsid)) return c.make(host);
    return nullptr;
}

extern "C" __attribute__((visibility("default"))) int questral_addin_register(
    QuestralAddinDescribe describe, void* context) {
    // Describes each row in table order with the caller's context, then reports 0.
    for (const auto& c : kClasses) describe(c.progId, c.clsid, context);
    return 0;
}

#include "SampleAddin.moc"
