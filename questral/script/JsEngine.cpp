// JScript styles on QJSEngine. Scripts never see a QObject: every object reaches them as a
// script object over a handle (JsPrelude.h), and the one gateway that resolves handles stays
// inside a closure, so QObject's own members (deleteLater, parent, ...) are out of reach.

#include <QHash>
#include <QJSEngine>
#include <QPointer>
#include <QRegularExpression>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "questral/script/Dispatch.h"
#include "questral/script/JsChecks.h"
// moc cannot read the scripts in these headers
#ifndef Q_MOC_RUN
#include "questral/script/JsBounds.h"
#include "questral/script/JsPrelude.h"
#endif
#include "questral/script/ScriptHost.h"

namespace questral::script {

// The only object the prelude holds; scripts cannot name it.
class JsGateway : public QObject {
    Q_OBJECT
    // A host property by its slot (JsPrelude.h): `at` is the object's handle times kSlots plus
    // the slot, and `value` then reads or writes that property. Two property accesses cost a
    // script much less than one call of a method of the gateway.
    Q_PROPERTY(double at MEMBER at_)
    Q_PROPERTY(QVariant value READ value WRITE setValue)
public:
    static constexpr int64_t kSlots = int64_t(1) << 20;
    explicit JsGateway(QJSEngine& engine) : engine_(engine) {}

    int handleOf(QObject* o) {
        auto it = index_.constFind(o);
        if (it != index_.constEnd() && objects_[*it]) return *it;
        objects_.push_back(o);
        const int id = static_cast<int>(objects_.size()) - 1;
        index_.insert(o, id);
        return id;
    }

    int32_t lastNumber = 0;
    MemoryBudget* memory = nullptr;

    // Whether the style's memory budget has room for a buffer of `bytes`.
    Q_INVOKABLE bool room(double bytes) const {
        if (!(bytes >= 0)) return true;  // the constructor itself refuses it
        if (!memory || MemoryBudget::current() != memory) return bytes < 2147483648.0;
        return bytes < 9e15 && memory->allows(static_cast<size_t>(bytes));
    }
    // The room left in the style's memory budget; outside its calls, what one buffer may take.
    Q_INVOKABLE double spare() const {
        if (!memory || MemoryBudget::current() != memory) return 2147483647.0;
        return static_cast<double>(memory->spare());
    }
    // What the engine is about to parse (JsChecks.h): 0, or the runtime error that refuses it.
    Q_INVOKABLE int sourceProblem(const QString& code) const { return CheckJsSource(code).number; }
    Q_INVOKABLE int patternProblem(const QString& pattern) const {
        return CheckRegExpPattern(pattern);
    }
    Q_INVOKABLE int inputProblem(const QString& pattern, double length) const {
        return CheckRegExpInput(pattern, static_cast<int64_t>(length));
    }
    Q_INVOKABLE int jsonProblem(const QString& text) const {
        const JsonShape shape = MeasureJson(text);
        return shape.values > kMaxJsonValues || shape.members > kMaxJsonMembers ||
                       !room(static_cast<double>(shape.bytes))
                   ? int(kErrOutOfMemory)
                   : 0;
    }
    // Run after every call into the host, error or not.
    std::function<void()> afterCall;

    Q_INVOKABLE QString kind(int id, const QString& name) {
        QObject* o = object(id);
        switch (o ? memberKind(o, name) : MemberKind::None) {
            case MemberKind::Method:
                return QStringLiteral("method");
            case MemberKind::None:
                return QString();
            default:
                return QStringLiteral("property");
        }
    }
    Q_INVOKABLE QVariant get(int id, const QString& name) {
        return guarded([&] { return getMember(object(id), name); });
    }
    Q_INVOKABLE QVariant call(int id, const QString& name, const QVariantList& args) {
        return guarded([&] { return getMember(object(id), name, toNative(args).toList()); });
    }
    Q_INVOKABLE QVariant callDefault(int id, const QVariantList& args) {
        return guarded([&] { return script::callDefault(object(id), toNative(args).toList()); });
    }
    Q_INVOKABLE void set(int id, const QString& name, const QVariant& value) {
        guarded([&] {
            setMember(object(id), name, toNative(value));
            return QVariant();
        });
    }
    Q_INVOKABLE QString typeName(int id) { return typeNameOf(object(id)); }

    // The shape of the object's class (made once per class) and what it holds: a list of
    // [name, slot, holds objects] for each property and [name, -1, true] for each method.
    Q_INVOKABLE int shapeOf(int id) {
        ScriptObject* so = reachable(object(id));
        if (!so) return -1;
        const QMetaObject* mo = so->metaObject();
        auto it = shapes_.constFind(mo);
        if (it != shapes_.constEnd()) return *it;
        QVariantList members;
        for (const ClassMember& m : ClassMembers(mo)) {
            int slot = -1;
            if (m.property >= 0) {
                slot = static_cast<int>(slots_.size());
                slots_.push_back({mo, m.property});
            }
            members.push_back(QVariantList{m.name, slot, m.holdsObjects});
        }
        shapeMembers_.push_back(members);
        return *shapes_.insert(mo, static_cast<int>(shapeMembers_.size()) - 1);
    }
    Q_INVOKABLE QVariantList shapeMembers(int shape) const {
        return shape >= 0 && shape < static_cast<int>(shapeMembers_.size())
                   ? shapeMembers_[static_cast<size_t>(shape)]
                   : QVariantList();
    }
    QVariant value() {
        return guarded([&] {
            const auto [o, property] = atSlot();
            return script::getProperty(o, property);
        });
    }
    void setValue(const QVariant& value) {
        guarded([&] {
            const auto [o, property] = atSlot();
            script::setProperty(o, property, toNative(value));
            return QVariant();
        });
    }
    Q_INVOKABLE QStringList dynamicNames(int id) { return script::dynamicNames(object(id)); }
    // The kind of the object's default member: "method", "property" or "" for none.
    Q_INVOKABLE QString defaultKind(int id) {
        ScriptObject* so = reachable(object(id));
        const QString member = so ? so->defaultMember() : QString();
        return member.isEmpty() ? QString() : kind(id, member);
    }
    Q_INVOKABLE QVariant items(int id) {
        return guarded([&] {
            ScriptObject* so = reachable(object(id));
            QVariantList out;
            if (!so || !so->items(out))
                throw DispatchError(kErrNotCollection, ErrorText(kErrNotCollection));
            return QVariant(out);
        });
    }

private:
    // The object and property `at` names, when the slot is one of the object's class.
    std::pair<QObject*, int> atSlot() const {
        const double at = at_;
        const int64_t id = at >= 0 && at < 9e15 ? int64_t(at) / kSlots : -1;
        const int64_t slot = at >= 0 && at < 9e15 ? int64_t(at) % kSlots : -1;
        QObject* o = id <= INT_MAX ? object(static_cast<int>(id)) : nullptr;
        if (!o || slot < 0 || slot >= static_cast<int64_t>(slots_.size()) ||
            o->metaObject() != slots_[size_t(slot)].mo)
            throw DispatchError(kErrNoMember, ErrorText(kErrNoMember));
        return {o, slots_[size_t(slot)].property};
    }
    QObject* object(int id) const {
        return id >= 0 && id < static_cast<int>(objects_.size())
                   ? objects_[static_cast<size_t>(id)].data()
                   : nullptr;
    }

    template <typename F>
    QVariant guarded(F f) {
        struct After {
            JsGateway& g;
            ~After() {
                if (g.afterCall) g.afterCall();
            }
        } after{*this};
        try {
            return toScript(f());
        } catch (const DispatchError& e) {
            lastNumber = e.number();
            // The runtime's numbers reach the script as JScript gave them: 0x800A0000 | number.
            QJSValue error =
                engine_.newErrorObject(QJSValue::GenericError, QString::fromUtf8(e.what()));
            const int32_t n = e.number();
            error.setProperty(
                QStringLiteral("number"),
                n > 0 && n <= 0xFFFF ? static_cast<int32_t>(0x800A0000u | uint32_t(n)) : n);
            engine_.throwError(error);
            return {};
        }
    }

    // Objects leave as handles, which the prelude turns into proxies.
    QVariant toScript(const QVariant& v) {
        if (v.metaType().flags() & QMetaType::PointerToQObject) {
            QObject* o = *static_cast<QObject* const*>(v.constData());
            if (!o) return QVariant::fromValue(nullptr);
            QVariantMap m;
            m.insert(QStringLiteral("__h"), handleOf(o));
            return m;
        }
        if (v.metaType().id() == QMetaType::QVariantList) {
            QVariantList out;
            for (const QVariant& e : v.toList()) out.push_back(toScript(e));
            return out;
        }
        return v;
    }

    QVariant toNative(const QVariant& v) {
        if (v.metaType().id() == QMetaType::QVariantMap) {
            const QVariantMap m = v.toMap();
            if (m.contains(QStringLiteral("__h")))
                return QVariant::fromValue(object(m.value(QStringLiteral("__h")).toInt()));
        }
        if (v.metaType().id() == QMetaType::QVariantList) {
            QVariantList out;
            for (const QVariant& e : v.toList()) out.push_back(toNative(e));
            return out;
        }
        return v;
    }

    QJSEngine& engine_;
    std::vector<QPointer<QObject>> objects_;
    QHash<QObject*, int> index_;
    struct Slot {
        const QMetaObject* mo;
        int property;
    };
    std::vector<Slot> slots_;
    double at_ = 0;
    QHash<const QMetaObject*, int> shapes_;
    std::vector<QVariantList> shapeMembers_;
};

namespace {

// Interrupts the engine when a call's budget runs out, or the style's memory budget while the
// call runs; one thread for the engine's life.
class Watchdog {
public:
    Watchdog(QJSEngine& engine, MemoryBudget& memory)
        : engine_(engine), memory_(memory), thread_([this] { loop(); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    void arm(std::chrono::steady_clock::time_point deadline) {
        {
            std::lock_guard lock(mutex_);
            deadline_ = deadline;
            armed_ = true;
        }
        cv_.notify_all();
    }
    void disarm() {
        std::lock_guard lock(mutex_);
        armed_ = false;
        engine_.setInterrupted(false);
    }
    // Set when the memory budget was what stopped the call; read once.
    std::atomic<bool> outOfMemory{false};

private:
    void loop() {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (!armed_) {
                cv_.wait(lock);
                continue;
            }
            const auto poll = std::chrono::steady_clock::now() + kMemoryPoll;
            if (cv_.wait_until(lock, std::min(deadline_, poll)) != std::cv_status::timeout ||
                !armed_ || quit_)
                continue;
            if (std::chrono::steady_clock::now() >= deadline_) {
                engine_.setInterrupted(true);
                armed_ = false;
            } else if (!memory_.allows(0)) {
                outOfMemory = true;
                engine_.setInterrupted(true);
                armed_ = false;
            }
        }
    }

    static constexpr auto kMemoryPoll = std::chrono::milliseconds(25);
    QJSEngine& engine_;
    MemoryBudget& memory_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::chrono::steady_clock::time_point deadline_;
    bool armed_ = false;
    bool quit_ = false;
    std::thread thread_;
};

// The engine keeps what a native step works on in two stacks of its own: the values of a call's
// arguments, an array literal or a JSON text being parsed, and the objects its collector has yet
// to mark. At their default sizes (4 and 2 MB) a spread of a million values or a list of linked
// objects runs past them and ends the program. Their memory is only reserved until it is used,
// so they are made far larger than a call can fill before its time or memory limit stops it. The
// engine reads the sizes once, when its first instance is made.
struct EngineStacks {
    EngineStacks() {
        static const bool once = [] {
            for (const char* name : {"QV4_JS_MAX_STACK_SIZE", "QV4_GC_MAX_STACK_SIZE"}) {
                bool ok = false;
                if (qEnvironmentVariableIntValue(name, &ok) < kBytes || !ok)
                    qputenv(name, QByteArray::number(kBytes));
            }
            return true;
        }();
        (void)once;
    }
    static constexpr int kBytes = 1 << 30;
};

class JsEngine final : public ScriptEngine {
public:
    JsEngine(TimeBudget& budget, MemoryBudget& memory)
        : budget_(budget), gateway_(engine_), watchdog_(engine_, memory) {
        QJSEngine::setObjectOwnership(&gateway_, QJSEngine::CppOwnership);
        gateway_.memory = &memory;
        // A box gives the user's reading time back to the call, and a native call may spend
        // the rest of it: the watchdog follows the deadline.
        gateway_.afterCall = [this] {
            if (budget_.exhausted() || engine_.isInterrupted()) {
                // The engine tells no place for an interruption: the place is taken now, while
                // the script's frames are still there.
                if (stopPlace_.file.isEmpty()) stopPlace_ = placeNow();
                engine_.setInterrupted(true);
            } else if (budget_.deadline() != armedDeadline_ &&
                       armedDeadline_ != std::chrono::steady_clock::time_point()) {
                armedDeadline_ = budget_.deadline();
                watchdog_.arm(armedDeadline_);
            }
        };
        const QJSValue gw = engine_.newQObject(&gateway_);
        // The bounds keep the engine's own constructors to themselves and hand the prelude what
        // it needs of them.
        const QJSValue originals =
            engine_.evaluate(QString::fromUtf8(kJsBounds)).call({gw, engine_.globalObject()});
        objectFor_ = engine_.evaluate(QString::fromUtf8(kJsPrelude))
                         .call({gw, engine_.globalObject(), originals});
    }

    void addObject(const std::string& name, QObject* object) override {
        engine_.globalObject().setProperty(QString::fromStdString(name), scriptObject(object));
    }

    bool addCode(const std::string& code, const std::string& name) override {
        const QString file = QStringLiteral("module%1").arg(sources_.size() + 1);
        const QString source = QString::fromStdString(code);
        sources_.insert(file, source.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))));
        names_.insert(file, name);
        if (const SourceProblem p = CheckJsSource(source); p.number) {
            error_ = {p.number, ErrorText(p.number), "JScript compilation error", {}, name, p.line,
                      0};
            if (const QStringList& lines = sources_[file]; p.line >= 1 && p.line <= lines.size())
                error_.text = CutText(lines[p.line - 1]).trimmed().toStdString();
            return false;
        }
        return check(timed([&] { return engine_.evaluate(source, file); }));
    }

    // Looking a routine up may run the style's code (a getter, a prototype that is a Proxy):
    // run() looks, within the call's time limit.
    bool hasRoutine(const std::string&) const override { return true; }

    bool run(const std::string& routine, const QVariantList& args) override {
        const QString outer = std::exchange(routine_, QString::fromStdString(routine));
        const bool ok = check(timed([&] {
            QJSValue fn = engine_.globalObject().property(routine_);
            if (engine_.hasError() || fn.isError()) return fn;
            if (!fn.isCallable()) return QJSValue();
            QJSValueList list;
            for (const QVariant& a : args) list.push_back(toScript(a));
            return fn.call(list);
        }));
        routine_ = outer;
        return ok;
    }

    void collectGarbage() override { engine_.collectGarbage(); }

    QVariant eval(const std::string& expression) override {
        QVariant out;
        // Making the native value reads the result's members, which may be getters.
        const QJSValue v = timed([&] {
            QJSValue r = engine_.evaluate(QString::fromStdString(expression));
            if (!r.isError() && !engine_.hasError()) out = r.toVariant();
            return r;
        });
        if (!check(v)) return {};
        return out;
    }

private:
    QJSValue scriptObject(QObject* object) {
        if (!object) return QJSValue(QJSValue::NullValue);
        return objectFor_.call({gateway_.handleOf(object)});
    }

    QJSValue toScript(const QVariant& v) {
        if (v.metaType().flags() & QMetaType::PointerToQObject)
            return scriptObject(*static_cast<QObject* const*>(v.constData()));
        return engine_.toScriptValue(v);
    }

    struct Place {
        QString file;  // moduleN
        int line = 0;
    };
    // The style's innermost frame in a stack the engine wrote.
    static Place placeIn(const QString& stack) {
        static const QRegularExpression frame(QStringLiteral("(module\\d+):(\\d+)"));
        const auto m = frame.match(stack);
        return m.hasMatch() ? Place{m.captured(1), m.captured(2).toInt()} : Place{};
    }
    Place placeNow() {
        return placeIn(engine_.newErrorObject(QJSValue::GenericError, QString())
                           .property(QStringLiteral("stack"))
                           .toString());
    }
    // Where the routine a call ran is defined, when nothing nearer is known.
    Place placeOfRoutine() const {
        if (routine_.isEmpty()) return {};
        const QRegularExpression header(
            QStringLiteral("\\bfunction\\s+%1\\s*\\(").arg(QRegularExpression::escape(routine_)));
        // The last module that defines it is the one whose definition runs.
        for (qsizetype n = sources_.size(); n >= 1; --n) {
            const QString file = QStringLiteral("module%1").arg(n);
            const QStringList lines = sources_.value(file);
            for (qsizetype i = 0; i < lines.size(); ++i)
                if (header.match(lines[i]).hasMatch()) return {file, int(i) + 1};
        }
        return {};
    }

    template <typename F>
    QJSValue timed(F f) {
        gateway_.lastNumber = 0;
        const bool outermost = armedDeadline_ == std::chrono::steady_clock::time_point();
        if (outermost) stopPlace_ = {};
        if (outermost && budget_.remaining() != std::chrono::milliseconds::max()) {
            armedDeadline_ = budget_.deadline();
            watchdog_.arm(armedDeadline_);
        }
        QJSValue v = f();
        // What was raised is read before the time limit is lifted: its members may be getters.
        raised_ = v.isError() || engine_.hasError()
                      ? readError(v.isError() ? v : engine_.catchError())
                      : Raised{};
        if (engine_.hasError()) engine_.catchError();  // raised while it was read
        const bool interrupted = engine_.isInterrupted() || budget_.expired();
        if (outermost) {
            watchdog_.disarm();
            armedDeadline_ = {};
        }
        if (watchdog_.outOfMemory.exchange(false))
            outOfMemory_ = true;
        else if (interrupted)
            timedOut_ = true;
        return v;
    }

    // What a call raised, as plain values.
    struct Raised {
        bool any = false;
        QString name, file, stack, message;
        int line = 0;
    };
    // Runs within the call's time limit.
    static Raised readError(const QJSValue& e) {
        const auto text = [&](const char* name) {
            const QJSValue v = e.property(QLatin1String(name));
            return v.isUndefined() ? QString() : v.toString();
        };
        return {true,          text("name"),    text("fileName").section(QLatin1Char('/'), -1),
                text("stack"), text("message"), e.property(QStringLiteral("lineNumber")).toInt()};
    }

    bool check(const QJSValue&) {
        const bool timedOut = std::exchange(timedOut_, false);
        const bool outOfMemory = std::exchange(outOfMemory_, false);
        const Raised e = std::exchange(raised_, Raised{});
        // A call stopped where it reads a value (a getter, a conversion) may end without an
        // error the engine raised: stopped is not done.
        if (!e.any && !timedOut && !outOfMemory) return true;
        const QString& name = e.name;
        int line = e.line;
        QString file = e.file;
        if (!sources_.contains(file)) {
            // Raised inside our own bounds: the place is the style's innermost frame.
            const Place place = placeIn(e.stack);
            file = place.file;
            line = place.line;
        }
        if (timedOut || outOfMemory) {
            const Place place = !stopPlace_.file.isEmpty() ? stopPlace_ : placeOfRoutine();
            file = place.file;
            line = place.line;
        }
        error_ = {};
        error_.line = line;
        error_.description = CutText(e.message).toStdString();
        error_.source = name == QLatin1String("SyntaxError") ? "JScript compilation error"
                                                             : "JScript runtime error";
        if (timedOut) {
            error_.number = kErrTimeout;
            error_.description = ErrorText(kErrTimeout);
            error_.source = "Script host";
        } else if (outOfMemory) {
            error_.number = kErrOutOfMemory;
            error_.description = ErrorText(kErrOutOfMemory);
        } else if (gateway_.lastNumber) {
            error_.number = gateway_.lastNumber;
        } else if (name == QLatin1String("RangeError") &&
                   error_.description == ErrorText(kErrOutOfMemory)) {
            error_.number = kErrOutOfMemory;
        } else if (name == QLatin1String("RangeError") &&
                   (error_.description == ErrorText(kErrOutOfStack) ||
                    error_.description.find("call stack") != std::string::npos)) {
            error_.number = kErrOutOfStack;
        } else if (name == QLatin1String("SyntaxError")) {
            error_.number = kErrSyntax;
        } else if (name == QLatin1String("ReferenceError")) {
            error_.number = kErrUndefinedVariable;
        } else if (name == QLatin1String("TypeError")) {
            error_.number = kErrNoMember;
        } else {
            error_.number = kErrInvalidCall;
        }
        const auto src = sources_.constFind(file);
        if (src != sources_.constEnd() && line >= 1 && line <= src->size())
            error_.text = CutText((*src)[line - 1]).trimmed().toStdString();
        error_.file = names_.value(file);
        return false;
    }

    TimeBudget& budget_;
    EngineStacks stacks_;  // before the engine
    mutable QJSEngine engine_;
    JsGateway gateway_;
    Watchdog watchdog_;
    QJSValue objectFor_;
    QHash<QString, QStringList> sources_;  // by the file name the engine knows (moduleN)
    QHash<QString, std::string> names_;    // the names the modules were added under
    QString routine_;                      // the routine a call runs
    Place stopPlace_;                      // where the running call was when it was stopped
    Raised raised_;                        // what the last call raised
    bool timedOut_ = false;
    bool outOfMemory_ = false;
    std::chrono::steady_clock::time_point armedDeadline_;  // zero when no call runs
};

}  // namespace
}  // namespace questral::script

// The engine's maker (JsLibrary.h), the JScript library's entry point; the script host's
// MakeJsEngine calls it.
extern "C" __attribute__((visibility("default"))) questral::script::ScriptEngine*
qarn_make_js_engine(questral::script::TimeBudget& budget, questral::script::MemoryBudget& memory) {
    return new questral::script::JsEngine(budget, memory);
}

#include "JsEngine.moc"
