// The VBScript interpreter: walks the parsed trees of VbsParser with the Variant rules of
// VbsValue, reaches objects only through Dispatch, and stops any call that runs past its budget.

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTime>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/Prompts.h"
#include "questral/script/Dispatch.h"
#include "questral/script/ScriptHost.h"
#include "questral/script/VbsAst.h"
#include "questral/script/VbsBuiltins.h"
#include "questral/script/VbsDate.h"

namespace questral::script::vbs {

// The Err object of the scripts.
class ErrObject : public ScriptObject {
    Q_OBJECT
    Q_PROPERTY(int Number MEMBER number)
    Q_PROPERTY(QString Description MEMBER description)
    Q_PROPERTY(QString Source MEMBER source)
    Q_PROPERTY(QString HelpFile MEMBER helpFile)
    Q_PROPERTY(int HelpContext MEMBER helpContext)
public:
    QString scriptTypeName() const override { return QStringLiteral("ErrObject"); }
    // Number is the member named as the default, so it is the one taken when Err is used as a
    // plain value rather than through one of its members.
    QString defaultMember() const override { return QStringLiteral("Number"); }
    // Clear resets Number, Description and Source only; HelpFile and HelpContext keep what they
    // held. Both On Error Resume Next and On Error GoTo 0 call it.
    Q_INVOKABLE void Clear() {
        number = 0;
        description.clear();
        source.clear();
    }
    int number = 0;
    QString description, source, helpFile;
    int helpContext = 0;
};

// An instance of a script's Class. The script's values own it; native code never sees it.
class ClassInstance : public ScriptObject {
    Q_OBJECT
public:
    // The definition is held by shared pointer, so an instance keeps the Class it was made from
    // even after a later module or ExecuteGlobal maps the same name in classes_ to a new
    // definition.
    explicit ClassInstance(std::shared_ptr<const ClassDef> d) : def(std::move(d)) {}
    QString scriptTypeName() const override { return def->shown; }
    bool scriptOwned() const override { return true; }
    std::shared_ptr<const ClassDef> def;
    // One value per field of the definition, indexed by ClassDef::Member::field; create() sizes
    // it, and the engine's destructor empties it to break cycles.
    std::vector<Value> fields;
    // Weak, so the instance never keeps itself alive; the strong references are the ones held by
    // the Values that Value::instance builds from this owner.
    std::weak_ptr<QObject> owner;  // what the script's values share
    // A value that holds the instance while one of its procedures runs; a plain pointer once
    // it is being let go (in Class_Terminate).
    Value held() {
        if (std::shared_ptr<QObject> o = owner.lock()) return Value::instance(std::move(o));
        return Value::object(this);
    }
};

// What GetRef gives: a procedure of the script, called as the object's default member.
class ProcRef : public ScriptObject {
    Q_OBJECT
public:
    // The procedure is held by shared pointer, so a reference from GetRef still works after procs_
    // maps the name to another definition; index() and plain() copy the pointer before calling so
    // it lasts through the call.
    explicit ProcRef(std::shared_ptr<const Proc> p) : proc(std::move(p)) {}
    QString scriptTypeName() const override { return QStringLiteral("Object"); }
    bool scriptOwned() const override { return true; }
    std::shared_ptr<const Proc> proc;
};

namespace {

// Bound on depth_, which guarded, callProc and runDynamic raise; past it a call fails with an
// out-of-stack error, which On Error Resume Next can catch, unlike an Interrupted stop.
constexpr int kMaxDepth = 256;
// 1 << 20 is 1,048,576 characters; text given to Eval, Execute or ExecuteGlobal beyond this, or
// beyond the host's module size, fails as out of memory before any parsing.
constexpr qsizetype kMaxDynamicSource = qsizetype(1) << 20;  // characters
// Stack a script's calls may use: well inside the launcher's thread stack even in a sanitizer
// build, whose frames are several times larger.
constexpr size_t kMaxStack = size_t(2) << 20;

// A runtime error with the place it happened.
struct RuntimeError {
    // Statements raise it with their own place; execBlock swallows it under On Error Resume Next,
    // otherwise guarded turns it into the reported error. The source points at the lines of a
    // module the engine keeps, which fileOf matches back to a file name.
    int32_t number;
    QString description;
    int line, col;
    const QStringList* source;
};

// Thrown when the time or the memory budget is spent; On Error Resume Next does not catch it.
struct Interrupted {
    int line, col;
    const QStringList* source;
    // stop() sets it to the out-of-memory number when the memory budget caused the stop.
    int32_t number = kErrTimeout;  // or kErrOutOfMemory
};

// Exit statements travel upward as return values: a For loop ends on ExitFor and a Do loop on
// ExitDo, each passing any other kind on, and ExitProc rises until callProc, which ignores what
// the body returns.
enum class Flow { Normal, ExitFor, ExitDo, ExitProc };

struct Frame {
    // Null for top-level code and for ExecuteGlobal inside a procedure; names are then found by
    // name, with the globals cache on the node.
    const Proc* proc = nullptr;
    const QStringList* source = nullptr;
    std::vector<Value> locals;
    // Per slot, where its value really lives: the frame's own local, a caller's variable for a
    // ByRef parameter, a Class field, or a global bound on first use. Null until bound.
    std::vector<Value*> refs;
    // Variables a procedure gets without a slot: names first met by name lookup, or Dims of
    // Execute code that the procedure does not declare.
    std::unordered_map<QString, Value> implicit;
    // The targets of nested With blocks, innermost last; a leading-dot member reads the back of
    // it.
    std::vector<Value> with;
    ClassInstance* me = nullptr;  // the instance a Class's procedure runs for
    Value self;                   // holds it while the procedure runs
    // Kept per frame: an error in a callee leaves its callProc and is then caught, or not, by the
    // caller's own setting.
    bool resumeNext = false;
};

// qobject_cast gives null both for a null pointer and for a host object, which is how script
// instances are told apart from objects added with addObject.
ClassInstance* instanceOf(QObject* o) { return qobject_cast<ClassInstance*>(o); }

// Pops the With target on every way out of the block: normal end, an Exit, or an exception.
struct WithGuard {
    Frame& f;
    ~WithGuard() { f.with.pop_back(); }
};

}  // namespace

// The engine's maps are shared by all its modules, so a later addCode or ExecuteGlobal replaces
// procedures, classes and globals by name. Every entry point runs through guarded, which turns a
// thrown error into error_ and a false result.
class VbsEngine final : public ScriptEngine, public Runtime {
public:
    VbsEngine(TimeBudget& budget, const ScriptUi& ui) : budget_(budget), ui_(ui) {
        err_ = new ErrObject;
        // Err is stored as an ordinary global under "err", so scripts reach it through the usual
        // variable lookup; the engine deletes it in its destructor.
        globals_[QStringLiteral("err")] = Value::object(err_);
    }
    ~VbsEngine() override {
        // Instances still held end without their Class_Terminate: the engine is going away.
        dying_ = true;
        globals_.clear();
        lastEval_ = Value();
        // Instances that hold each other were never let go: their variables are emptied, which
        // breaks the cycles.
        std::vector<std::weak_ptr<QObject>> left;
        // Owners are gathered as weak pointers first: freeing an instance erases it from live_,
        // which must not change while it is being walked.
        for (ClassInstance* inst : live_) left.push_back(inst->owner);
        for (const std::weak_ptr<QObject>& w : left) {
            if (std::shared_ptr<QObject> o = w.lock()) {
                std::vector<Value> fields;
                // The fields move into a local vector that dies at the end of this block, dropping
                // each reference the instance held; an instance that loses its last holder this
                // way is freed at once, and its weak pointer later in the list simply fails to
                // lock.
                fields.swap(static_cast<ClassInstance*>(o.get())->fields);
            }
        }
        // Deleted last, after the values that named it were cleared from globals_.
        delete err_;
    }

    void addObject(const std::string& name, QObject* object) override {
        // Names are lower-cased, as every lookup of the engine is, so a script may write the
        // object's name in any case; adding a name again replaces the value.
        globals_[QString::fromStdString(name).toLower()] = Value::object(object);
    }

    // Parses first, then registers the module's procedures and classes, then runs its top-level
    // statements in a frame with no procedure, so a Dim there makes a global and code may call a
    // Sub defined further down. On a parse error nothing is registered, and the error carries the
    // offending line, cut and trimmed; a parse stopped by the clock is reported as a Script host
    // error.
    bool addCode(const std::string& code, const std::string& name) override {
        std::unique_ptr<Module> m;
        const QString src = QString::fromStdString(code);
        try {
            m = Parse(src, outOfTime());
        } catch (const ParseError& e) {
            // The parser's line is 1-based and counts CR LF, CR and LF alike as breaks; a line
            // past the end gives empty text.
            const QStringList lines = src.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
            error_ = {
                e.number,
                ErrorText(e.number),
                e.number == kErrTimeout ? "Script host" : "Microsoft VBScript compilation error",
                e.line - 1 < lines.size() ? CutText(lines[e.line - 1]).trimmed().toStdString()
                                          : std::string(),
                name,
                e.line,
                e.col};
            return false;
        }
        m->file = name;
        budget_.checkpoint();  // parsing spends the call's time too
        for (const auto& p : m->procs) procs_[p->name] = p;
        for (const auto& c : m->classes) classes_[c->name] = c;
        Module& module = *m;
        // The module is kept for the engine's life: procedures, frames and reported errors all
        // point at its lines.
        modules_.push_back(std::move(m));
        Frame top;
        top.source = &module.lines;
        return guarded([&] { execBlock(module.top, top); });
    }

    bool hasRoutine(const std::string& routine) const override {
        // Lower-cased like the keys of procs_, so the check ignores case.
        return procs_.count(QString::fromStdString(routine).toLower()) > 0;
    }

    bool run(const std::string& routine, const QVariantList& args) override {
        auto it = procs_.find(QString::fromStdString(routine).toLower());
        // A routine the scripts do not define is not an error: there is nothing to run, and the
        // call reports success.
        if (it == procs_.end()) return true;
        const Proc& proc = *it->second;
        return guarded([&] {
            // Arguments must match the parameters exactly; they go into the first slots, whose
            // references enterProc points at the frame's own locals.
            if (static_cast<size_t>(args.size()) != proc.params.size())
                throw RuntimeError{kErrWrongArgs, QString::fromStdString(ErrorText(kErrWrongArgs)),
                                   proc.line, 0, proc.source};
            std::vector<Value> values;
            for (const QVariant& a : args) values.push_back(Value::fromVariant(a));
            Frame f;
            enterProc(proc, f);
            for (size_t i = 0; i < values.size(); ++i) f.locals[i] = std::move(values[i]);
            execBlock(proc.body, f);
        });
    }

    QVariant eval(const std::string& expression) override {
        // The expression runs as the statement __eval_result__ = (expression), for example "1+2"
        // becomes __eval_result__ = (1+2), so it shares addCode's parsing, budget and error
        // reporting; on failure an invalid QVariant is returned.
        const QString name = QStringLiteral("__eval_result__");
        if (!addCode(name.toStdString() + " = (" + expression + ")", {})) return {};
        Value v;
        std::swap(v, globals_[name]);  // kept, empty: code may have bound to it
        if (ScriptObject* o = v.isObject() ? reachable(v.rawObject()) : nullptr;
            o && o->scriptOwned()) {
            lastEval_ = v;  // the host gets the object, as long as the next eval
            return QVariant::fromValue<QObject*>(o);
        }
        try {
            // toVariant throws when an array holds the script's own objects, which the host cannot
            // take.
            return v.toVariant();
        } catch (const DispatchError&) {
            return {};  // an array holding the script's own objects
        }
    }

    // ---- used by the built-in functions
    const ScriptUi& ui() const override { return ui_; }
    TimeBudget& budget() override { return budget_; }
    // The old runtime's generator: a 24-bit linear congruence, so a seeded sequence repeats. A
    // negative argument is the seed itself, taken as a Single: its four bytes with the top byte
    // added to the low three.
    double nextRandom(double arg) override {
        if (arg < 0) {
            // A seed that cannot be a Single fails with overflow, including negative infinity.
            if (!(-arg <= std::numeric_limits<float>::max())) fail(kErrOverflow);
            const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(arg));
            // For -1 the Single's bits are 0xBF800000; adding the top byte 0xBF and keeping 24
            // bits gives 0x8000BF, which the next line then advances once.
            rndSeed_ = (bits + (bits >> 24)) & 0xFFFFFF;
        }
        // Any nonzero argument advances one step; 0 gives the last number again. From the starting
        // seed 327680 one step gives (327680 × 16598013 + 12820163) mod 2^24 = 11837123, so the
        // first number is about 0.7055.
        if (arg != 0) rndSeed_ = (rndSeed_ * 16598013u + 12820163u) & 0xFFFFFF;
        return rndSeed_ / 16777216.0;
    }
    // The seed is the low 24 bits of the number's whole part, so seeds that differ by a multiple
    // of 2^24 give the same sequence.
    void randomize(double seed) override { rndSeed_ = low24(seed); }
    void setLocale(const QLocale* locale) override {
        // A copy of the locale is kept; guarded applies it again at each outermost call and clears
        // it when that call ends.
        if (locale)
            locale_ = *locale;
        else
            locale_.reset();
        SetScriptLocale(locale_ ? &*locale_ : nullptr);
    }
    // The low 24 bits of a number's whole part. A script may pass any double, so it is brought
    // below 2^24 before it becomes an integer; what does not fit was undefined to convert.
    static uint32_t low24(double v) {
        // Infinity and NaN give 0. For 16777217.9 the remainder is 1.9, whose whole part is 1; for
        // -1.5 the remainder is -1.5, whose whole part -1 becomes 16777215 once masked.
        if (!std::isfinite(v)) return 0;
        return static_cast<uint32_t>(static_cast<int64_t>(std::fmod(v, 16777216.0))) & 0xFFFFFF;
    }
    Value plain(const Value& v) const override {
        // Turns a value into a non-object one: an object gives the value of its default member,
        // and Nothing fails as not set. The method is const but may run script code, hence the
        // const_cast.
        if (!v.isObject()) return v;
        if (!v.rawObject()) throw DispatchError(kErrObjectNotSet, ErrorText(kErrObjectNotSet));
        if (ClassInstance* inst = instanceOf(v.rawObject())) {
            auto* self = const_cast<VbsEngine*>(this);
            // An empty frame, so the Class's procedure runs as if called from outside: its private
            // members are refused as they would be to any other caller.
            Frame outside;
            return self->callDefaultMember(*inst, {}, outside, nullptr);
        }
        if (auto* ref = qobject_cast<ProcRef*>(v.rawObject())) {
            auto* self = const_cast<VbsEngine*>(this);
            Frame outside;
            Node at;
            at.kind = Node::Kind::Var;
            const std::shared_ptr<const Proc> proc = ref->proc;
            return self->callProc(*proc, {}, outside, at);
        }
        return Value::fromVariant(callDefault(v.rawObject(), {}));
    }

private:
    template <typename F>
    bool guarded(F body) {
        // The outermost call of the engine sets the bounds its script's recursion and memory
        // are measured against; calls nested through a yield share them.
        struct Arm {
            VbsEngine& e;
            MemoryGuard* previous = nullptr;
            char* previousStack = nullptr;
            explicit Arm(VbsEngine& engine) : e(engine) {
                // Only the outermost call sets the bounds; a nested one, such as a host call back
                // into the engine while a script runs, keeps the ones already set.
                if (e.depth_ > 0) return;
                char here;
                previousStack = e.stackBase_;
                // The address of a local in the outermost call: stackUsed measures how far the
                // stack has grown below it.
                e.stackBase_ = &here;
                e.memory_.setBaseline(&e.budget_);
                MemoryGuard::arm(&e.memory_);
                e.memoryStop_ = false;
                // The stop state of the previous call is reset, so a new call starts with its time
                // and memory unspent.
                e.stopped_ = {0, 0, nullptr};
                e.stoppedInTerminate_ = false;
                e.nextMemoryLook_ = {};
                SetScriptLocale(e.locale_ ? &*e.locale_ : nullptr);
            }
            ~Arm() {
                if (e.depth_ > 0) return;
                e.stackBase_ = previousStack;
                MemoryGuard::arm(nullptr);
                SetScriptLocale(nullptr);
            }
        } arm(*this);
        ++depth_;
        try {
            body();
            // A procedure the engine called on its own (a Class_Terminate) or a native call
            // (Pause, a sound) spent the budget after the call's last statement.
            if (depth_ == 1 && spent()) {
                // The place recorded when the budget ran out is reported, with the number telling
                // time from memory.
                Interrupted e = stopped_;
                e.number = memoryStop_ ? kErrOutOfMemory : kErrTimeout;
                throw e;
            }
            --depth_;
            return true;
        } catch (const RuntimeError& e) {
            --depth_;
            error_ = {e.number,
                      e.description.toStdString(),
                      "Microsoft VBScript runtime error",
                      lineText(e.source, e.line),
                      fileOf(e.source),
                      e.line,
                      e.col};
        } catch (const Interrupted& e) {
            --depth_;
            error_ = {e.number,
                      ErrorText(e.number),
                      "Script host",
                      lineText(e.source, e.line),
                      fileOf(e.source),
                      e.line,
                      e.col};
        } catch (const DispatchError& e) {
            --depth_;
            error_ = {e.number(), e.what(), "Microsoft VBScript runtime error", {}, {}, 0, 0};
        }
        // Cleared so the source an Err.Raise named cannot reach the Err of a later call.
        raisedSource_.clear();
        return false;
    }

    // Where and why the running call was stopped: its time or its memory is spent.
    // A Class_Terminate that spent the time keeps its own place.
    Interrupted stop(int line, int col, const QStringList* source) {
        if (!stoppedInTerminate_) stopped_ = {line, col, source};
        stopped_.number = memoryStop_ ? kErrOutOfMemory : kErrTimeout;
        return stopped_;
    }
    // exhausted() covers a budget marked spent on purpose, as destroyInstance does when a
    // Class_Terminate runs out of time; memoryStop_ is set by limitReached.
    bool spent() { return budget_.exhausted() || memoryStop_; }
    // Read now and then in loops: the clock, and the memory the style holds (the process's size,
    // so that many small strings count as a few large ones do).
    bool limitReached() {
        if (budget_.expired()) return true;
        const auto now = TimeBudget::Clock::now();
        // The memory is looked at no more than once per 25 milliseconds, however often the loops
        // ask.
        if (now < nextMemoryLook_) return false;
        nextMemoryLook_ = now + std::chrono::milliseconds(25);
        const MemoryBudget* memory = MemoryBudget::current();
        // allows(0) asks whether even no further bytes would fit, that is, whether the budget is
        // already over.
        memoryStop_ = memory && !memory->allows(0);
        return memoryStop_;
    }

    // The name of the module whose lines these are.
    std::string fileOf(const QStringList* source) const {
        // A linear search over the kept modules; lines of a module that was not kept give an empty
        // name.
        for (const auto& m : modules_)
            if (&m->lines == source) return m->file;
        return {};
    }

    static std::string lineText(const QStringList* source, int line) {
        // Lines are 1-based; a missing source or a line out of range gives empty text.
        if (!source || line < 1 || line > source->size()) return {};
        return CutText((*source)[line - 1]).trimmed().toStdString();
    }

    // Called once per loop round. It resets the straight run, and reads the clock only every 1024
    // steps: a loop of 10,000 rounds reads it 9 times.
    void tick(const Stmt& s, const Frame& f) {
        straight_ = 0;
        if (spent() || ((++steps_ & 0x3FF) == 0 && limitReached()))
            throw stop(s.line, s.col, f.source);
    }

    void enterProc(const Proc& proc, Frame& f) {
        // slotCount covers every name the procedure may bind; only the first declaredSlots (its
        // parameters, Dims and result) point at their own locals now, the rest stay null until
        // bind() finds them. The locals must not be resized later, since refs point into them.
        f.proc = &proc;
        f.source = proc.source;
        f.locals.resize(static_cast<size_t>(proc.slotCount));
        f.refs.resize(static_cast<size_t>(proc.slotCount));
        for (size_t i = 0; i < static_cast<size_t>(proc.declaredSlots); ++i)
            f.refs[i] = &f.locals[i];
    }

    // ---- statements
    Flow execBlock(const Block& block, Frame& f) {
        for (const auto& s : block) {
            Flow flow;
            try {
                flow = exec(*s, f);
            } catch (const RuntimeError& e) {
                // Only errors of the script are swallowed: the failed statement is dropped and the
                // next one in this block runs. An Interrupted stop is never caught here.
                if (!f.resumeNext) throw;
                setErr(e.number, e.description);
                continue;
            } catch (const DispatchError& e) {
                if (!f.resumeNext)
                    throw RuntimeError{e.number(), QString::fromUtf8(e.what()), s->line, s->col,
                                       f.source};
                setErr(e.number(), QString::fromUtf8(e.what()));
                continue;
            }
            if (flow != Flow::Normal) return flow;
            // A native call (Pause, a sound) may have spent the rest of the budget, and a long
            // run of statements with no loop step between (a megabyte built at run time) reads
            // the clock itself.
            if (spent() || (++straight_ % 4096 == 0 && limitReached()))
                throw stop(s->line, s->col, f.source);
        }
        return Flow::Normal;
    }

    void setErr(int32_t number, const QString& description) {
        err_->number = number;
        err_->description = description;
        // Err.Source is the source that Err.Raise named, if any, else the runtime's own; it is
        // cleared so it serves only the one error.
        err_->source = raisedSource_.isEmpty() ? QStringLiteral("Microsoft VBScript runtime error")
                                               : raisedSource_;
        raisedSource_.clear();
    }

    bool condition(const Node& n, Frame& f) {
        const Value v = plain(eval(n, f));
        // Null counts as false, so If Null Then skips its branch.
        return !v.isNull() && v.toBool();
    }

    // Under On Error Resume Next a condition that fails goes on with the statement after it,
    // which is the first of its own branch.
    bool ifCondition(const Node& n, Frame& f) {
        // Without Resume Next a failing condition throws as any statement does.
        if (!f.resumeNext) return condition(n, f);
        try {
            return condition(n, f);
        } catch (const RuntimeError& e) {
            setErr(e.number, e.description);
        } catch (const DispatchError& e) {
            setErr(e.number(), QString::fromUtf8(e.what()));
        }
        return true;
    }

    Flow exec(const Stmt& s, Frame& f) {
        switch (s.kind) {
            case Stmt::Kind::Assign:
                // A flagged assignment fails as illegal, naming the target.
                if (s.flag) fail(kErrIllegalAssignment, s.a->shown);
                assignStatement(s, f);
                return Flow::Normal;
            case Stmt::Kind::Set: {
                Value v = eval(*s.b, f);
                // Set takes only objects; Nothing is one, as eval gives it as an object value with
                // a null pointer.
                if (!v.isObject()) fail(kErrObjectRequired);
                assign(*s.a, std::move(v), f, true);
                return Flow::Normal;
            }
            case Stmt::Kind::Call:
                callStatement(*s.a, f);
                return Flow::Normal;
            case Stmt::Kind::Dim:
                dim(s, f, false);
                return Flow::Normal;
            case Stmt::Kind::ReDim:
                dim(s, f, true);
                return Flow::Normal;
            case Stmt::Kind::Const:
                // A Const is stored through the same slot or global a Dim would use, its value
                // being the first of the item's bounds.
                for (const DimItem& d : s.dims) *declared(d, f) = plain(eval(*d.bounds[0], f));
                return Flow::Normal;
            case Stmt::Kind::If: {
                // Each condition pairs with the block of the same index; the flag says an Else
                // block comes last.
                for (size_t i = 0; i < s.list.size(); ++i) {
                    if (ifCondition(*s.list[i], f)) return execBlock(s.blocks[i], f);
                }
                if (s.flag) return execBlock(s.blocks.back(), f);
                return Flow::Normal;
            }
            case Stmt::Kind::Select:
                return select(s, f);
            case Stmt::Kind::For:
                return forLoop(s, f);
            case Stmt::Kind::ForEach:
                return forEach(s, f);
            case Stmt::Kind::DoLoop:
                for (;;) {
                    tick(s, f);
                    // The loop ends when the condition equals the Until bit: Do While x ends once
                    // x is false, Do Until x once x is true. The pre-test and post-test bits
                    // choose which of the two checks runs.
                    if ((s.flag & DoPreTest) && condition(*s.a, f) == bool(s.flag & DoUntil)) break;
                    const Flow flow = execBlock(s.blocks[0], f);
                    if (flow == Flow::ExitDo) break;
                    if (flow != Flow::Normal) return flow;
                    if ((s.flag & DoPostTest) && condition(*s.a, f) == bool(s.flag & DoUntil))
                        break;
                }
                return Flow::Normal;
            case Stmt::Kind::While:
                // The condition is read before tick, so a condition that starts false costs no
                // step.
                while (condition(*s.a, f)) {
                    tick(s, f);
                    const Flow flow = execBlock(s.blocks[0], f);
                    if (flow != Flow::Normal) return flow;
                }
                return Flow::Normal;
            case Stmt::Kind::With: {
                Value v = eval(*s.a, f);
                if (!v.isObject()) fail(kErrObjectRequired);
                // The target is read once; every leading-dot member in the block uses this same
                // value.
                f.with.push_back(std::move(v));
                WithGuard guard{f};
                return execBlock(s.blocks[0], f);
            }
            case Stmt::Kind::Exit:
                switch (s.flag) {
                    case ExitFor:
                        return Flow::ExitFor;
                    case ExitDo:
                        return Flow::ExitDo;
                    default:
                        return Flow::ExitProc;
                }
            case Stmt::Kind::OnErrorResume:
                // Resume Next applies to this frame only; Err is cleared as the statement runs.
                f.resumeNext = true;
                err_->Clear();
                return Flow::Normal;
            case Stmt::Kind::OnErrorGoto0:
                f.resumeNext = false;
                err_->Clear();
                return Flow::Normal;
            case Stmt::Kind::Erase: {
                Value* v = lookup(*s.a, f, false);
                if (!v || !v->isArray()) fail(kErrTypeMismatch);
                Array& a = v->mutableArray();
                // A fixed array keeps its size with each element emptied; a dynamic one becomes an
                // empty array.
                if (a.fixed)
                    std::fill(a.items.begin(), a.items.end(), Value());
                else
                    *v = Value::array(std::make_shared<Array>());
                return Flow::Normal;
            }
            case Stmt::Kind::Randomize:
                // With no argument the seed is the milliseconds since midnight.
                randomize(s.a ? plain(eval(*s.a, f)).toDouble()
                              : QTime::currentTime().msecsSinceStartOfDay());
                return Flow::Normal;
            case Stmt::Kind::OptionExplicit:
                // Engine-wide from here on: every later module and Execute must declare its
                // variables.
                explicit_ = true;
                return Flow::Normal;
        }
        return Flow::Normal;
    }

    // The text is ErrorText of the number, followed by the name in quotes when one is given;
    // execBlock adds the place when it catches the error.
    [[noreturn]] static void fail(int32_t number, const QString& name = {}) {
        std::string text = ErrorText(number);
        if (!name.isEmpty()) text += ": '" + CutText(name).toStdString() + "'";
        throw DispatchError(number, text);
    }

    Flow select(const Stmt& s, Frame& f) {
        // The tested value is read once. Cases are tried in order and the first hit runs; the
        // items of later cases are never evaluated.
        const Value test = plain(eval(*s.a, f));
        auto is = [&](CompareResult r, Op op) {
            switch (op) {
                case Op::Eq:
                    return r == CompareResult::Equal;
                case Op::Ne:
                    // Unlike <> in an expression, Case Is <> never matches when the comparison
                    // gives Null.
                    return r != CompareResult::Equal && r != CompareResult::Null;
                case Op::Lt:
                    return r == CompareResult::Less;
                case Op::Gt:
                    return r == CompareResult::Greater;
                case Op::Le:
                    return r == CompareResult::Less || r == CompareResult::Equal;
                case Op::Ge:
                    return r == CompareResult::Greater || r == CompareResult::Equal;
                default:
                    return false;
            }
        };
        for (size_t i = 0; i < s.caseLists.size(); ++i) {
            for (const NodePtr& item : s.caseLists[i]) {
                bool hit = false;
                if (item->kind == Node::Kind::CaseIs) {
                    const Node& rhs = *item->kids[0];
                    hit = is(Compare(test, plain(eval(rhs, f)), false, rhs.literal), item->op);
                } else if (item->kind == Node::Kind::CaseTo) {
                    const Node& lo = *item->kids[0];
                    const Node& hi = *item->kids[1];
                    // Case 1 To 5 matches a test value of at least 1 and at most 5.
                    hit = is(Compare(test, plain(eval(lo, f)), false, lo.literal), Op::Ge) &&
                          is(Compare(test, plain(eval(hi, f)), false, hi.literal), Op::Le);
                } else {
                    hit = is(Compare(test, plain(eval(*item, f)), false, item->literal), Op::Eq);
                }
                if (hit) return execBlock(s.blocks[i], f);
            }
        }
        if (s.flag) return execBlock(s.blocks.back(), f);
        return Flow::Normal;
    }

    Flow forLoop(const Stmt& s, Frame& f) {
        // Start, end and step are read once, so changing the end variable inside the loop does not
        // move the end.
        const Value from = plain(eval(*s.b, f));
        const Value to = plain(eval(*s.c, f));
        const Value step = s.d ? plain(eval(*s.d, f)) : Value::integer(1);
        // Only when all three are whole numbers does the counter stay Integer or Long; a Step of
        // 0.5 makes it a Double from the start.
        const bool integral = from.isIntegral() && to.isIntegral() && step.isIntegral();
        const double end = to.toDouble(), inc = step.toDouble();
        Value* var = lookup(*s.a, f, true);
        *var = integral ? Value::number(from.toDouble()) : Value::dbl(from.toDouble());
        for (;;) {
            const double v = var->toDouble();
            // A negative step counts down to the end. A step of 0 never passes the end, so only
            // Exit For or the budget ends the loop.
            if (inc >= 0 ? v > end : v < end) break;
            tick(s, f);
            const Flow flow = execBlock(s.blocks[0], f);
            if (flow == Flow::ExitFor) break;
            if (flow != Flow::Normal) return flow;
            // Looked up again each round, since the body may have bound the name for the first
            // time.
            var = lookup(*s.a, f, true);
            const double nextValue = var->toDouble() + inc;
            if (integral && var->type() == Type::Integer && nextValue >= -32768 &&
                nextValue <= 32767) {
                // The counter is overwritten in place when it can be, else replaced. At 32767 with
                // step 1 the next value 32768 is past Integer, so the last branch makes it a wider
                // number.
                if (!var->setNumber(Type::Integer, static_cast<int32_t>(nextValue), 0))
                    *var = Value::integer(static_cast<int32_t>(nextValue));
            } else if (integral && var->type() == Type::Long && nextValue >= -2147483648.0 &&
                       nextValue <= 2147483647.0) {
                if (!var->setNumber(Type::Long, static_cast<int32_t>(nextValue), 0))
                    *var = Value::lng(static_cast<int32_t>(nextValue));
            } else {
                *var = integral ? Value::number(nextValue) : Value::dbl(nextValue);
            }
        }
        return Flow::Normal;
    }

    Flow forEach(const Stmt& s, Frame& f) {
        const Value c = eval(*s.b, f);
        std::vector<Value> items;
        if (c.isArray()) {
            // The items are copied up front: the body may change or ReDim the array without
            // changing what the loop visits.
            items = c.rawArray()->items;
        } else if (c.isObject()) {
            if (!c.rawObject()) fail(kErrObjectNotSet);
            QVariantList list;
            ScriptObject* so = reachable(c.rawObject());
            // A host object must give its items as a list; a plain object or a script instance
            // fails as not a collection.
            if (!so || !so->items(list)) fail(kErrNotCollection);
            for (const QVariant& v : list) items.push_back(Value::fromVariant(v));
        } else {
            fail(kErrNotCollection);
        }
        for (Value& item : items) {
            tick(s, f);
            *lookup(*s.a, f, true) = std::move(item);
            const Flow flow = execBlock(s.blocks[0], f);
            if (flow == Flow::ExitFor) break;
            if (flow != Flow::Normal) return flow;
        }
        return Flow::Normal;
    }

    Value* declared(const DimItem& d, Frame& f) {
        // A slot of the procedure binds as it would when read; Dims of Execute code inside a
        // procedure use the procedure's slot of that name, else a variable of the frame; top-level
        // and ExecuteGlobal code declare globals.
        if (f.proc && d.slot >= 0) {
            const size_t slot = static_cast<size_t>(d.slot);
            if (Value* bound = f.refs[slot]) return bound;
            return bindSlot(d.name, d.shown, slot, f, true);
        }
        if (f.proc) {  // a Dim of code that Execute runs inside the procedure
            auto it = f.proc->slotNames.find(d.name);
            if (it != f.proc->slotNames.end()) {
                const size_t slot = static_cast<size_t>(it->second);
                if (!f.refs[slot]) f.refs[slot] = &f.locals[slot];
                return f.refs[slot];
            }
            return &f.implicit[d.name];
        }
        return &globals_[d.name];
    }

    void dim(const Stmt& s, Frame& f, bool redim) {
        for (const DimItem& d : s.dims) {
            Value* target = declared(d, f);
            if (!d.isArray) continue;
            if (!redim && f.proc && target->isArray())
                continue;  // a Dim met again in a loop keeps its array
            // ReDim of an array made fixed by Dim fails.
            if (redim && target->isArray() && target->rawArray()->fixed) fail(kErrArrayFixed);
            Value a = newArray(d.bounds, f, !redim);
            // ReDim Preserve copies the old elements into the new array; a plain ReDim drops them.
            if (redim && s.flag && target->isArray())
                preserve(*target->rawArray(), a.mutableArray());
            *target = std::move(a);
        }
    }

    Value newArray(const std::vector<NodePtr>& bounds, Frame& f, bool fixed) {
        // Each bound is an upper index with the lower index 0: Dim a(2, 3) makes 3 × 4 = 12
        // elements, and an upper bound of -1 makes a dimension with none.
        auto a = std::make_shared<Array>();
        size_t count = 1;
        for (const NodePtr& b : bounds) {
            const int32_t upper = plain(eval(*b, f)).toLong();
            if (upper < -1) fail(kErrSubscript);
            a->upper.push_back(upper);
            count *= static_cast<size_t>(int64_t{upper} + 1);
            // The limit is checked after each dimension, so a large product never grows far past
            // it.
            if (count > kMaxArrayItems) fail(kErrOutOfMemory);
        }
        if (!bounds.empty()) MemoryGuard::charge(count * sizeof(Value));
        a->items.resize(bounds.empty() ? 0 : count);
        // A Dim with no bounds, as in Dim a(), gives an empty array that can still be resized.
        a->fixed = fixed && !bounds.empty();
        return Value::array(std::move(a));
    }

    // ReDim Preserve may change only the last dimension; the elements keep their indexes.
    static void preserve(const Array& old, Array& a) {
        if (old.upper.empty() || old.items.empty()) return;
        if (old.upper.size() != a.upper.size()) fail(kErrSubscript);
        for (size_t k = 0; k + 1 < a.upper.size(); ++k) {
            if (old.upper[k] != a.upper[k]) fail(kErrSubscript);
        }
        // Every dimension but the last is the same, so each run of the last one moves whole.
        const size_t oldRun = static_cast<size_t>(old.upper.back()) + 1;
        const size_t newRun = static_cast<size_t>(a.upper.back()) + 1;
        const size_t keep = std::min(oldRun, newRun);
        for (size_t r = 0; r * oldRun < old.items.size() && r * newRun < a.items.size(); ++r) {
            std::copy_n(old.items.begin() + static_cast<std::ptrdiff_t>(r * oldRun), keep,
                        a.items.begin() + static_cast<std::ptrdiff_t>(r * newRun));
        }
    }

    void assignStatement(const Stmt& s, Frame& f) {
        const Node& lhs = *s.a;
        const Node& rhs = *s.b;
        // s = s & x appends in place, so building a string in a loop is not quadratic.
        if (lhs.kind == Node::Kind::Var && rhs.kind == Node::Kind::Binary && rhs.op == Op::Concat &&
            rhs.kids[0]->kind == Node::Kind::Var && rhs.kids[0]->slot == lhs.slot &&
            rhs.kids[0]->name == lhs.name && !(f.me && !lookup(lhs, f, false))) {
            Value tail = plain(eval(*rhs.kids[1], f));
            Value* target = lookup(lhs, f, true);
            if (target->isString()) {
                if (!tail.isNull()) {
                    QString& text = target->rawString();
                    const QString more = tail.toString();
                    // The final length is checked before anything is appended.
                    CheckStringLength(text.size() + more.size());
                    // Growth is charged as the buffer doubles, not at every append.
                    const qsizetype before = text.capacity();
                    text += more;
                    // With Unicode characters at two bytes each, a buffer growing from 8192 to
                    // 16384 characters charges 16384 bytes.
                    if (text.capacity() > before && text.capacity() > 4096)
                        MemoryGuard::charge(static_cast<size_t>(text.capacity() - before) * 2);
                }
                return;
            }
            *target = Concat(plain(*target), tail);
            return;
        }
        // Arithmetic on numbers into a variable that holds a number: worked out without
        // building a value.
        if (lhs.kind == Node::Kind::Var && !f.me && rhs.kind == Node::Kind::Binary) {
            Num num;
            if (Value* target = lookup(lhs, f, false);
                target && target->isPlainNumber() && number(rhs, f, num)) {
                target->setNumber(num.type, num.i, num.d);
                return;
            }
        }
        Value v = eval(rhs, f);
        // A number into a variable that holds a number: overwritten in place.
        if (lhs.kind == Node::Kind::Var && !f.me) {
            Value* target = lookup(lhs, f, false);
            // setNumber leaves the target as it was when either side is not a plain number, and
            // assign then stores the value.
            if (target && target->setNumber(v)) return;
        }
        assign(lhs, std::move(v), f, false);
    }

    void assign(const Node& lhs, Value v, Frame& f, bool isSet) {
        // Without Set, an object value is reduced to its default member first.
        if (!isSet && v.isObject()) v = plain(v);
        switch (lhs.kind) {
            case Node::Kind::Var: {
                // Inside a Class a property of its own is assigned through its Let or Set.
                if (f.me && !(f.proc && lhs.slot >= 0 && lhs.slot < f.proc->declaredSlots)) {
                    auto m = f.me->def->members.find(lhs.name);
                    if (m != f.me->def->members.end() && m->second.field < 0 &&
                        (m->second.let || m->second.set)) {
                        setProperty(*f.me, m->second, lhs, {}, std::move(v), isSet, f);
                        return;
                    }
                }
                Value* target = lookup(lhs, f, true);
                // Assigning without Set to a variable holding an object assigns the object's
                // default member: a script Class's default Property Let, or a host object's
                // default property.
                if (!isSet && target->objectWasSet()) {
                    if (ClassInstance* inst = instanceOf(target->rawObject())) {
                        callDefaultMember(*inst, {}, f, &v);
                        return;
                    }
                    ScriptObject* so = reachable(target->rawObject());
                    if (so && !so->defaultMember().isEmpty()) {
                        setMember(so, so->defaultMember(), v.toVariant());
                        return;
                    }
                }
                *target = std::move(v);
                return;
            }
            case Node::Kind::Member:
            case Node::Kind::WithObj: {
                QObject* o = objectOf(lhs, f);
                if (ClassInstance* inst = instanceOf(o)) {
                    setInstanceMember(*inst, lhs, {}, std::move(v), isSet, f);
                    return;
                }
                // Any other object is a host object: the property is set through Dispatch by its
                // written name.
                setMember(o, lhs.shown, v.toVariant());
                return;
            }
            case Node::Kind::Call: {
                const Node& callee = *lhs.kids[0];
                if (callee.kind == Node::Kind::Member || callee.kind == Node::Kind::WithObj) {
                    QObject* o = objectOf(callee, f);
                    if (ClassInstance* inst = instanceOf(o)) {
                        std::vector<const Node*> argNodes;
                        for (size_t i = 1; i < lhs.kids.size(); ++i)
                            argNodes.push_back(lhs.kids[i].get());
                        setInstanceMember(*inst, callee, argNodes, std::move(v), isSet, f);
                        return;
                    }
                }
                if (callee.kind == Node::Kind::Var) {
                    Value* target = lookup(callee, f, false);
                    if (target && target->isArray()) {
                        // a(i, j) = v stores into the array's element; the indexes are read after
                        // the right-hand value.
                        const std::vector<int32_t> index = indexes(lhs, f);
                        Array& a = target->mutableArray();
                        a.items[a.offset(index)] = std::move(v);
                        return;
                    }
                }
                // Anything else with arguments, such as a function call, cannot take a value.
                fail(kErrNoMember, callee.shown);
            }
            default:
                fail(kErrIllegalAssignment);
        }
    }

    std::vector<int32_t> indexes(const Node& call, Frame& f) {
        std::vector<int32_t> index;
        for (size_t i = 1; i < call.kids.size(); ++i)
            index.push_back(plain(eval(*call.kids[i], f)).toLong());
        return index;
    }

    void callStatement(const Node& n, Frame& f) {
        // A statement that is a bare variable name reads nothing and does nothing; a name that is
        // not a variable is called with no arguments.
        if (n.kind == Node::Kind::Var) {
            if (Value* v = lookup(n, f, false)) {
                (void)v;
                return;
            }
            static const std::vector<const Node*> none;
            callNamed(n, none, f);
            return;
        }
        (void)eval(n, f);
    }

    // ---- expressions
    // Variables bound before are found at once; the rest is out of line.
    Value* lookup(const Node& n, Frame& f, bool create) {
        // Inside a procedure a name with a slot goes through the frame's refs, bound on first use.
        if (f.proc && n.slot >= 0) {
            if (Value* bound = f.refs[static_cast<size_t>(n.slot)]) [[likely]]
                return bound;
            return bind(n, f, create);
        }
        // Top-level code keeps a pointer to the global on the node; elements of the global map
        // keep their place, so the pointer stays good.
        if (!f.proc && n.global) return n.global;
        return lookupByName(n, f, create);
    }

    [[gnu::noinline]] Value* lookupByName(const Node& n, Frame& f, bool create) {
        // Order: variables the procedure made without a slot, then the instance's fields, then
        // globals, then a new variable.
        if (f.proc) {
            auto it = f.implicit.find(n.name);
            if (it != f.implicit.end()) return &it->second;
        }
        if (f.me) {
            auto m = f.me->def->members.find(n.name);
            if (m != f.me->def->members.end() && m->second.field >= 0)
                return &f.me->fields[static_cast<size_t>(m->second.field)];
        }
        auto g = globals_.find(n.name);
        if (g != globals_.end()) {
            if (!f.proc) n.global = &g->second;
            return &g->second;
        }
        if (!create) return nullptr;
        // A procedure's or built-in's name cannot become a variable.
        if (procs_.count(n.name) || FindBuiltin(n.name)) fail(kErrIllegalAssignment, n.shown);
        if (explicit_) fail(kErrUndefinedVariable, n.shown);
        // Inside a procedure an unknown name becomes a variable of the frame, not a global.
        if (f.proc) return &f.implicit[n.name];
        Value* v = &globals_[n.name];
        n.global = v;
        return v;
    }

    // The first use in a frame of a name the procedure does not declare. Globals stay where
    // they are (never erased), and a Class's variables live as long as the instance the
    // frame holds, so the binding holds for the frame's life.
    Value* bind(const Node& n, Frame& f, bool create) {
        return bindSlot(n.name, n.shown, static_cast<size_t>(n.slot), f, create);
    }

    [[gnu::noinline]] Value* bindSlot(const QString& name, const QString& shown, size_t slot,
                                      Frame& f, bool create) {
        Value* v = nullptr;
        // A Class's own members come first; a member that is a procedure gives no variable here,
        // and assigning to it fails.
        if (f.me) {
            auto m = f.me->def->members.find(name);
            if (m != f.me->def->members.end()) {
                // A procedure of the Class comes before any global of that name.
                if (m->second.field < 0) {
                    if (create) fail(kErrIllegalAssignment, shown);
                    return nullptr;
                }
                v = &f.me->fields[static_cast<size_t>(m->second.field)];
            }
        }
        if (!v) {
            auto g = globals_.find(name);
            if (g != globals_.end()) v = &g->second;
        }
        if (!v) {
            if (!create) return nullptr;
            if (procs_.count(name) || FindBuiltin(name)) fail(kErrIllegalAssignment, shown);
            if (explicit_) fail(kErrUndefinedVariable, shown);
            // With nothing else of that name, the slot's own local becomes the variable.
            v = &f.locals[slot];
        }
        // The binding is kept, so later reads of the slot skip the search.
        f.refs[slot] = v;
        return v;
    }

    QObject* objectOf(const Node& memberNode, Frame& f) {
        Value holder;
        if (memberNode.kind == Node::Kind::WithObj) {
            // A leading-dot member outside any With fails as an invalid call.
            if (f.with.empty()) fail(kErrInvalidCall);
            holder = f.with.back();
        } else {
            holder = eval(*memberNode.kids[0], f);
        }
        // Both a non-object and Nothing fail as object required, naming the expression before the
        // dot.
        if (!holder.isObject())
            fail(kErrObjectRequired,
                 memberNode.kids.empty() ? memberNode.shown : memberNode.kids[0]->shown);
        if (!holder.rawObject())
            fail(kErrObjectRequired,
                 memberNode.kids.empty() ? memberNode.shown : memberNode.kids[0]->shown);
        return holder.rawObject();
    }

    Value eval(const Node& n, Frame& f) {
        switch (n.kind) {
            case Node::Kind::Const:
                return n.value;
            case Node::Kind::Nothing:
                return Value::object(nullptr);
            case Node::Kind::Paren:
                return eval(*n.kids[0], f);
            case Node::Kind::Var: {
                // A variable gives a copy of its value; any other name is called with no
                // arguments, as a function without parentheses.
                if (Value* v = lookup(n, f, false)) return *v;
                static const std::vector<const Node*> none;
                return callNamed(n, none, f);
            }
            case Node::Kind::Member:
            case Node::Kind::WithObj: {
                QObject* o = objectOf(n, f);
                if (ClassInstance* inst = instanceOf(o)) return callMember(*inst, n, {}, f);
                return Value::fromVariant(getMember(o, n.shown));
            }
            case Node::Kind::Me:
                if (!f.me) fail(kErrObjectRequired, n.shown);
                // Me gives the value that holds the instance when the frame has one; inside
                // Class_Terminate, whose frame has none, a plain pointer.
                return f.self.isObject() ? f.self : Value::object(f.me);
            case Node::Kind::Call:
                return call(n, f);
            case Node::Kind::Unary: {
                const Value v = plain(eval(*n.kids[0], f));
                return n.op == Op::Neg ? Negate(v) : Not(v);
            }
            case Node::Kind::Binary:
                return binary(n, f);
            case Node::Kind::Missing:
                // An omitted argument reads as Empty.
                return {};
            case Node::Kind::New:
                return create(n, f);
            default:
                fail(kErrSyntax);
        }
    }

    // Integer, Long or Double, as the arithmetic fast path carries them.
    struct Num {
        Type type;
        int32_t i;
        double d;
    };
    // `n` when it is +, - or * of constants and variables holding those three types; nothing
    // else is evaluated (false leaves no side effect behind).
    bool number(const Node& n, Frame& f, Num& out) {
        if (n.kind == Node::Kind::Binary) {
            if (n.op != Op::Add && n.op != Op::Sub && n.op != Op::Mul) return false;
            Num a, b;
            if (!number(*n.kids[0], f, a) || !number(*n.kids[1], f, b)) return false;
            // Two Integers stay Integer within -32768 to 32767, so 30000 + 30000 = 60000 becomes a
            // Long; whole results past the Long range become Double, and a Double result that is
            // not finite fails with overflow.
            const bool whole = a.type != Type::Double && b.type != Type::Double;
            const double x = a.type == Type::Double ? a.d : a.i;
            const double y = b.type == Type::Double ? b.d : b.i;
            const double r = n.op == Op::Add ? x + y : (n.op == Op::Sub ? x - y : x * y);
            if (!whole) {
                if (!std::isfinite(r)) fail(kErrOverflow);
                out = {Type::Double, 0, r};
            } else if (r >= -32768 && r <= 32767 && a.type == Type::Integer &&
                       b.type == Type::Integer) {
                out = {Type::Integer, static_cast<int32_t>(r), 0};
            } else if (r >= -2147483648.0 && r <= 2147483647.0) {
                out = {Type::Long, static_cast<int32_t>(r), 0};
            } else {
                out = {Type::Double, 0, r};
            }
            return true;
        }
        // A leaf must be a constant or a variable already holding an Integer, Long or Double.
        const Value* v = inPlace(n, f);
        if (!v || !v->isPlainNumber()) return false;
        out = {v->type(), v->rawInt(), v->rawDouble()};
        return true;
    }

    // A constant, or a variable that holds no object: its value, read without side effects.
    const Value* inPlace(const Node& n, Frame& f) {
        if (n.kind == Node::Kind::Const) return &n.value;
        if (n.kind != Node::Kind::Var) return nullptr;
        const Value* v = lookup(n, f, false);
        return v && !v->isObject() ? v : nullptr;
    }
    const Value& operand(const Node& n, Frame& f, std::optional<Value>& scratch) {
        if (const Value* v = inPlace(n, f)) return *v;
        // The scratch holds an evaluated value, so the returned reference stays good for the
        // caller's use.
        return scratch.emplace(plain(eval(n, f)));
    }

    Value binary(const Node& n, Frame& f) {
        // Is compares identity: both sides must be objects, and Nothing Is Nothing is true since
        // both pointers are null.
        if (n.op == Op::Is) {
            const Value a = eval(*n.kids[0], f), b = eval(*n.kids[1], f);
            if (!a.isObject() || !b.isObject()) fail(kErrObjectRequired);
            return Value::boolean(a.rawObject() == b.rawObject());
        }
        // Constants and variables are read in place. The left one only when reading the right
        // one cannot run code that changes it.
        const Node& l = *n.kids[0];
        const Node& r = *n.kids[1];
        const Value* rightRef = inPlace(r, f);
        if (rightRef) {
            // Both in place: nothing is copied.
            if (const Value* leftRef = inPlace(l, f)) return apply(n, *leftRef, *rightRef);
        }
        std::optional<Value> left, right;
        // When the right side must be evaluated it may run code, so the left is evaluated first
        // into a copy, keeping left-to-right order and the left value as it was before.
        const Value& a = rightRef ? operand(l, f, left) : left.emplace(plain(eval(l, f)));
        const Value& b = rightRef ? *rightRef : operand(r, f, right);
        return apply(n, a, b);
    }

    Value apply(const Node& n, const Value& a, const Value& b) {
        auto cmp = [&](auto pred) {
            const CompareResult r = Compare(a, b, n.kids[0]->literal, n.kids[1]->literal);
            // A comparison with Null gives Null, not False.
            if (r == CompareResult::Null) return Value::null();
            return Value::boolean(pred(r));
        };
        switch (n.op) {
            case Op::Add:
                return Add(a, b);
            case Op::Sub:
                return Sub(a, b);
            case Op::Mul:
                return Mul(a, b);
            case Op::Div:
                return Div(a, b);
            case Op::IntDiv:
                return IntDiv(a, b);
            case Op::Mod:
                return Mod(a, b);
            case Op::Pow:
                return Pow(a, b);
            case Op::Concat:
                return Concat(a, b);
            case Op::Eq:
                return cmp([](CompareResult r) { return r == CompareResult::Equal; });
            case Op::Ne:
                return cmp([](CompareResult r) { return r != CompareResult::Equal; });
            case Op::Lt:
                return cmp([](CompareResult r) { return r == CompareResult::Less; });
            case Op::Gt:
                return cmp([](CompareResult r) { return r == CompareResult::Greater; });
            case Op::Le:
                // Null is already handled, so "not Greater" means Less or Equal.
                return cmp([](CompareResult r) { return r != CompareResult::Greater; });
            case Op::Ge:
                return cmp([](CompareResult r) { return r != CompareResult::Less; });
            case Op::And:
                return LogicOp(Logic::And, a, b);
            case Op::Or:
                return LogicOp(Logic::Or, a, b);
            case Op::Xor:
                return LogicOp(Logic::Xor, a, b);
            case Op::Eqv:
                return LogicOp(Logic::Eqv, a, b);
            case Op::Imp:
                return LogicOp(Logic::Imp, a, b);
            default:
                fail(kErrSyntax);
        }
    }

    QVariantList nativeArgs(const Node& n, Frame& f) {
        QVariantList args;
        // Arguments for a host call go as variants; objects are passed as they are, not reduced to
        // their default members.
        for (size_t i = 1; i < n.kids.size(); ++i) args.push_back(eval(*n.kids[i], f).toVariant());
        return args;
    }

    Value call(const Node& n, Frame& f) {
        const Node& callee = *n.kids[0];
        std::vector<const Node*> argNodes;
        for (size_t i = 1; i < n.kids.size(); ++i) argNodes.push_back(n.kids[i].get());
        switch (callee.kind) {
            case Node::Kind::Var: {
                // Inside a function its own name with arguments is a recursive call, not its
                // result.
                const bool recursive =
                    f.proc && callee.slot >= 0 && callee.slot == f.proc->resultSlot;
                if (Value* v = recursive ? nullptr : lookup(callee, f, false))
                    return index(*v, n, f);
                return callNamed(callee, argNodes, f);
            }
            case Node::Kind::Member:
            case Node::Kind::WithObj: {
                QObject* o = objectOf(callee, f);
                // Err.Raise is handled by the engine, not through Dispatch, and never returns.
                if (o == err_ && callee.name == QLatin1String("raise")) raise(n, f);
                if (ClassInstance* inst = instanceOf(o))
                    return callMember(*inst, callee, argNodes, f);
                // A host method or indexed property, called through Dispatch with the evaluated
                // arguments.
                return Value::fromVariant(getMember(o, callee.shown, nativeArgs(n, f)));
            }
            default:
                // Anything else, such as a parenthesised expression, is evaluated and then
                // indexed.
                return index(eval(callee, f), n, f);
        }
    }

    // A value followed by an argument list: an array element or the object's default member.
    Value index(const Value& v, const Node& n, Frame& f) {
        if (v.isArray()) {
            const Array& a = *v.rawArray();
            return a.items[a.offset(indexes(n, f))];
        }
        if (v.isObject()) {
            if (!v.rawObject()) fail(kErrObjectNotSet);
            std::vector<const Node*> argNodes;
            for (size_t i = 1; i < n.kids.size(); ++i) argNodes.push_back(n.kids[i].get());
            if (ClassInstance* inst = instanceOf(v.rawObject()))
                return callDefaultMember(*inst, argNodes, f, nullptr);
            if (auto* ref = qobject_cast<ProcRef*>(v.rawObject())) {
                const std::shared_ptr<const Proc> proc = ref->proc;  // held while it runs
                return callProc(*proc, argNodes, f, *n.kids[0]);
            }
            return Value::fromVariant(callDefault(v.rawObject(), nativeArgs(n, f)));
        }
        // A value that is neither an array nor an object cannot take arguments.
        fail(kErrTypeMismatch, n.kids[0]->shown);
    }

    [[noreturn]] void raise(const Node& n, Frame& f) {
        if (n.kids.size() < 2) fail(kErrWrongArgs, QStringLiteral("Raise"));
        // The arguments are number, source and description in that order, each of the last two
        // optional.
        const int32_t number = plain(eval(*n.kids[1], f)).toLong();
        QString description = n.kids.size() > 3 && n.kids[3]->kind != Node::Kind::Missing
                                  ? CutText(plain(eval(*n.kids[3], f)).toString())
                                  : QString::fromStdString(ErrorText(number));
        // For Err.Raise 1000, "src", "" the description is empty and this text takes its place, as
        // it does when ErrorText has none for the number.
        if (description.isEmpty()) description = QStringLiteral("Unknown runtime error");
        raisedSource_ = n.kids.size() > 2 && n.kids[2]->kind != Node::Kind::Missing
                            ? CutText(plain(eval(*n.kids[2], f)).toString())
                            : QString();
        throw DispatchError(number, description.toStdString());
    }

    Value callNamed(const Node& name, const std::vector<const Node*>& argNodes, Frame& f) {
        Dynamic dynamic;
        // Order: Eval and Execute, GetRef, members of the running instance, the script's
        // procedures, then built-ins; a procedure of the Class comes before a global one of the
        // same name.
        if (dynamicKind(name.name, dynamic)) return runDynamic(dynamic, name, argNodes, f);
        if (name.name == QLatin1String("getref")) return getRef(name, argNodes, f);
        if (f.me && f.me->def->members.count(name.name))
            return callMember(*f.me, name, argNodes, f);
        auto p = procs_.find(name.name);
        if (p != procs_.end()) return callProc(*p->second, argNodes, f, name);
        if (const Builtin* b = FindBuiltin(name.name)) {
            Args args{*this, {}};
            // Built-ins get their arguments evaluated but not reduced, omitted ones as Empty; the
            // count is checked against the built-in's range, and a built-in without a function is
            // a constant.
            for (const Node* a : argNodes)
                args.values.push_back(a->kind == Node::Kind::Missing ? Value() : eval(*a, f));
            if (static_cast<int>(args.values.size()) < b->minArgs ||
                static_cast<int>(args.values.size()) > b->maxArgs)
                fail(kErrWrongArgs, name.shown);
            return b->fn ? b->fn(args) : b->constant;
        }
        // An unknown name with no arguments, without Option Explicit, reads as Empty.
        if (argNodes.empty() && !explicit_) return {};
        fail(explicit_ && argNodes.empty() ? kErrUndefinedVariable : kErrTypeMismatch, name.shown);
    }

    // `me` and `self`: the instance a Class's procedure runs for, and a value that holds it.
    // `assigned`: the value a Property Let or Set receives as its last argument.
    Value callProc(const Proc& proc, const std::vector<const Node*>& argNodes, Frame& caller,
                   const Node& at, ClassInstance* me = nullptr, Value self = {},
                   Value* assigned = nullptr) {
        // A Property Let or Set counts the assigned value as its last parameter.
        if (argNodes.size() + (assigned ? 1 : 0) != proc.params.size())
            fail(kErrWrongArgs, proc.shown);
        // Depth and stack are checked before a frame is built, so a runaway recursion fails as out
        // of stack.
        if (depth_ > kMaxDepth || stackUsed() > kMaxStack) fail(kErrOutOfStack);
        if (spent() || budget_.expired()) throw stop(at.line, at.col, caller.source);
        Frame f;
        enterProc(proc, f);
        f.me = me;
        f.self = std::move(self);
        // The assigned value takes the slot after the arguments, the last parameter.
        if (assigned) f.locals[argNodes.size()] = std::move(*assigned);
        // An array element passed ByRef: the callee works on a copy that is stored back into
        // the element when it returns, so a ReDim in the callee cannot leave it pointing at
        // freed items.
        struct Element {
            size_t param;
            const Node* array;
            std::vector<int32_t> index;
        };
        std::vector<Element> elements;
        for (size_t i = 0; i < argNodes.size(); ++i) {
            const Node& a = *argNodes[i];
            // A ByRef parameter given a plain variable binds its slot to the caller's variable,
            // made if new, so changes show in the caller. A name that is a procedure is a call, so
            // it passes by value.
            if (!proc.params[i].byVal && a.kind == Node::Kind::Var && !procs_.count(a.name)) {
                f.refs[i] = lookup(a, caller, true);
            } else if (Value* array = proc.params[i].byVal ? nullptr : arrayOf(a, caller)) {
                std::vector<int32_t> index = indexes(a, caller);
                f.locals[i] = array->rawArray()->items[array->rawArray()->offset(index)];
                elements.push_back({i, a.kids[0].get(), std::move(index)});
            } else {
                // ByVal parameters and other expressions get a copy, evaluated in the caller's
                // frame.
                f.locals[i] = a.kind == Node::Kind::Missing ? Value() : eval(a, caller);
            }
        }
        ++depth_;
        struct Depth {
            int& d;
            ~Depth() { --d; }
        } guard{depth_};
        execBlock(proc.body, f);
        // Elements are written back after the body; if the caller's variable no longer holds an
        // array, the value is dropped.
        for (Element& e : elements) {
            Value* array = lookup(*e.array, caller, false);
            if (!array || !array->isArray()) continue;
            Array& items = array->mutableArray();
            items.items[items.offset(e.index)] = std::move(f.locals[e.param]);
        }
        // A Function's result is the slot of its own name; a Sub gives Empty.
        return proc.resultSlot >= 0 ? std::move(f.locals[static_cast<size_t>(proc.resultSlot)])
                                    : Value();
    }

    Value getRef(const Node& at, const std::vector<const Node*>& argNodes, Frame& f) {
        if (argNodes.size() != 1) fail(kErrWrongArgs, at.shown);
        // The name is lower-cased as procs_ is keyed; only the script's own procedures can be
        // referenced, anything else fails as an invalid call.
        const QString name = plain(eval(*argNodes[0], f)).toString().toLower();
        auto p = procs_.find(name);
        if (p == procs_.end()) fail(kErrInvalidCall);
        return Value::instance(std::make_shared<ProcRef>(p->second));
    }

    // ---- Classes

    Value create(const Node& n, Frame& f) {
        auto c = classes_.find(n.name);
        // RegExp is not a Class of the script, so New RegExp fails as unable to create rather than
        // as undefined.
        if (c == classes_.end())
            fail(n.name == QLatin1String("regexp") ? kErrCannotCreate : kErrClassNotDefined,
                 n.shown);
        const std::shared_ptr<const ClassDef> def = c->second;
        // Charged before the instance is made, so a spent memory budget stops the New itself.
        MemoryGuard::charge(def->fields.size() * sizeof(Value) + sizeof(ClassInstance));
        auto* raw = new ClassInstance(def);
        // The last value that lets go of the instance runs its Class_Terminate.
        std::shared_ptr<QObject> owner(
            raw, [this](QObject* o) { destroyInstance(static_cast<ClassInstance*>(o)); });
        raw->owner = owner;
        // The engine's destructor uses this set to reach instances still alive.
        live_.insert(raw);
        Value v = Value::instance(std::move(owner));
        raw->fields.resize(def->fields.size());
        Frame outside;
        // Array fields get their bounds in a frame of their own, outside any procedure, and are
        // made fixed.
        outside.source = f.source;
        for (size_t i = 0; i < def->fields.size(); ++i) {
            const ClassDef::Field& field = def->fields[i];
            if (field.isArray) raw->fields[i] = newArray(field.bounds, outside, true);
        }
        // Class_Initialize runs with the new value as the holder, so the instance lives while it
        // runs.
        if (def->initialize) callProc(*def->initialize, {}, f, n, raw, v);
        return v;
    }

    // Instances are let go one after another, not inside each other: a chain of a million
    // instances, each holding the next, must not take a million nested frames.
    void destroyInstance(ClassInstance* inst) {
        dropped_.push_back(inst);
        // A release caused by a delete below only queues its instance; this loop takes it next.
        if (dropping_) return;
        dropping_ = true;
        while (!dropped_.empty()) {
            ClassInstance* next = dropped_.back();
            dropped_.pop_back();
            // Class_Terminate is skipped while the engine is going away and once the budget is
            // spent.
            if (!dying_ && next->def->terminate && !spent() && !budget_.expired()) {
                // Errors of Class_Terminate end with it: a value is being let go, nothing
                // can report them. Its time-out is the call's: the call stops at its next
                // statement, or as it ends (guarded).
                try {
                    Frame outside;
                    Node at;
                    at.kind = Node::Kind::Var;
                    // No holder value: the instance is already being let go, so Me inside gives a
                    // plain pointer.
                    callProc(*next->def->terminate, {}, outside, at, next, Value());
                } catch (const Interrupted& e) {
                    // The budget is marked spent so the call stops at its next statement.
                    if (!memoryStop_) budget_.exhaust();
                    stopped_ = e;
                    stoppedInTerminate_ = true;
                } catch (...) {
                }
            }
            live_.erase(next);
            // Deleting may release field values that held other instances; each is queued and
            // handled by this same loop.
            delete next;
        }
        dropping_ = false;
    }

    // The member `name` of the instance: a variable, or a procedure called with `argNodes`.
    Value callMember(ClassInstance& inst, const Node& name,
                     const std::vector<const Node*>& argNodes, Frame& f) {
        auto it = inst.def->members.find(name.name);
        if (it == inst.def->members.end()) fail(kErrNoMember, name.shown);
        const ClassDef::Member& m = it->second;
        // Private members are reached only from a frame running for this same instance.
        const bool inside = f.me == &inst;
        if (m.field >= 0) {
            if (!inside && !inst.def->fields[static_cast<size_t>(m.field)].isPublic)
                fail(kErrNoMember, name.shown);
            const Value v = inst.fields[static_cast<size_t>(m.field)];
            if (argNodes.empty()) return v;
            // A field given arguments must hold an array, and the element is read.
            return indexWith(v, argNodes, f, name);
        }
        // A Sub or Function if the member is one, else its Property Get.
        const Proc* proc = m.method ? m.method.get() : m.get.get();
        if (!proc || (!inside && !proc->isPublic)) fail(kErrNoMember, name.shown);
        return callProc(*proc, argNodes, f, name, &inst, inst.held());
    }

    Value callDefaultMember(ClassInstance& inst, const std::vector<const Node*>& argNodes, Frame& f,
                            Value* assigned) {
        const ClassDef& def = *inst.def;
        // A Class with no default member cannot be used as a plain value or indexed directly.
        if (def.defaultMember.isEmpty()) fail(kErrNoMember);
        const ClassDef::Member& m = def.members.at(def.defaultMember);
        Node at;
        at.kind = Node::Kind::Var;
        at.name = def.defaultMember;
        // With a value to assign, the default member's Property Let runs.
        if (assigned) {
            setProperty(inst, m, at, argNodes, std::move(*assigned), false, f);
            return {};
        }
        const Proc* proc = m.method ? m.method.get() : m.get.get();
        if (!proc) fail(kErrNoMember);
        return callProc(*proc, argNodes, f, at, &inst, inst.held());
    }

    void setInstanceMember(ClassInstance& inst, const Node& name,
                           const std::vector<const Node*>& argNodes, Value v, bool isSet,
                           Frame& f) {
        auto it = inst.def->members.find(name.name);
        if (it == inst.def->members.end()) fail(kErrNoMember, name.shown);
        const ClassDef::Member& m = it->second;
        if (m.field >= 0) {
            if (f.me != &inst && !inst.def->fields[static_cast<size_t>(m.field)].isPublic)
                fail(kErrNoMember, name.shown);
            Value& field = inst.fields[static_cast<size_t>(m.field)];
            // A field is assigned directly; with arguments, an element of the array it must hold.
            if (argNodes.empty()) {
                field = std::move(v);
                return;
            }
            if (!field.isArray()) fail(kErrTypeMismatch, name.shown);
            std::vector<int32_t> index;
            for (const Node* a : argNodes) index.push_back(plain(eval(*a, f)).toLong());
            Array& a = field.mutableArray();
            a.items[a.offset(index)] = std::move(v);
            return;
        }
        setProperty(inst, m, name, argNodes, std::move(v), isSet, f);
    }

    // Property Let (or Set, for Set): the value goes as the last argument.
    void setProperty(ClassInstance& inst, const ClassDef::Member& m, const Node& name,
                     const std::vector<const Node*>& argNodes, Value v, bool isSet, Frame& f) {
        // obj.Item(2) = x calls Property Let Item with 2 and x; Set obj.Item(2) = y calls Property
        // Set instead.
        const Proc* proc = isSet ? m.set.get() : m.let.get();
        if (!proc || (f.me != &inst && !proc->isPublic)) fail(kErrNoMember, name.shown);
        callProc(*proc, argNodes, f, name, &inst, inst.held(), &v);
    }

    Value indexWith(const Value& v, const std::vector<const Node*>& argNodes, Frame& f,
                    const Node& at) {
        // Only arrays can be indexed; the member's written name is given in the error.
        if (!v.isArray()) fail(kErrTypeMismatch, at.shown);
        std::vector<int32_t> index;
        for (const Node* a : argNodes) index.push_back(plain(eval(*a, f)).toLong());
        const Array& a = *v.rawArray();
        return a.items[a.offset(index)];
    }

    // The array an argument "a(i, j)" indexes, or null when it is something else.
    Value* arrayOf(const Node& a, Frame& f) {
        if (a.kind != Node::Kind::Call || a.kids[0]->kind != Node::Kind::Var) return nullptr;
        const Node& name = *a.kids[0];
        // The function's own name with arguments is a recursive call, not an array.
        if (f.proc && name.slot >= 0 && name.slot == f.proc->resultSlot) return nullptr;
        Value* v = lookup(name, f, false);
        return v && v->isArray() ? v : nullptr;
    }

    // Eval, Execute and ExecuteGlobal: code a script builds at run time runs in this engine
    // under the same budget, memory guard and depth bounds as the rest of the script.
    enum class Dynamic { Eval, Execute, ExecuteGlobal };
    // Names come lower-cased, as the parser gives them.
    static bool dynamicKind(const QString& name, Dynamic& kind) {
        if (name == QLatin1String("eval"))
            kind = Dynamic::Eval;
        else if (name == QLatin1String("execute"))
            kind = Dynamic::Execute;
        else if (name == QLatin1String("executeglobal"))
            kind = Dynamic::ExecuteGlobal;
        else
            return false;
        return true;
    }

    Value runDynamic(Dynamic kind, const Node& at, const std::vector<const Node*>& argNodes,
                     Frame& f) {
        if (argNodes.size() != 1) fail(kErrWrongArgs, at.shown);
        const Value text = plain(eval(*argNodes[0], f));
        // Null text fails as an invalid use of Null.
        if (text.isNull()) fail(kErrInvalidNull);
        const QString source = text.toString();
        // Code built at run time is held to the size of a module (and to what the parser takes
        // in one piece), and its parse spends the call's time.
        if (static_cast<size_t>(source.size()) > ScriptHost::kMaxModuleSize ||
            source.size() > kMaxDynamicSource)
            fail(kErrOutOfMemory);
        if (depth_ > kMaxDepth || stackUsed() > kMaxStack) fail(kErrOutOfStack);
        if (spent() || budget_.expired()) throw stop(at.line, at.col, f.source);
        // Parsing is charged before it starts, at 64 bytes per character: 1000 characters charge
        // 64,000 bytes.
        MemoryGuard::charge(static_cast<size_t>(source.size()) * 64);
        std::unique_ptr<Module> m;
        try {
            m = kind == Dynamic::Eval ? ParseExpression(source, outOfTime())
                                      : Parse(source, outOfTime());
        } catch (const ParseError& e) {
            // A parse stopped by the clock stops the call at the Execute; other parse errors fail
            // like any runtime error.
            if (e.number == kErrTimeout) throw stop(at.line, at.col, f.source);
            fail(e.number);
        }
        budget_.checkpoint();
        m->file =
            fileOf(f.source);  // errors in procedures it defines name the module that built it
        // Inside a procedure the code sees the procedure's own variables.
        const bool local = kind != Dynamic::ExecuteGlobal && f.proc;
        if (local) {
            // Names of the procedure's slots are bound to those slots, so the code reads and
            // writes the procedure's own variables; other names stay with name lookup.
            auto resolve = [&](Node& n) {
                if (n.kind != Node::Kind::Var) return;
                auto it = f.proc->slotNames.find(n.name);
                if (it != f.proc->slotNames.end()) n.slot = it->second;
            };
            if (m->expr) ForEachNode(*m->expr, resolve);
            ForEachNode(m->top, resolve);
        }
        ++depth_;
        struct Depth {
            int& d;
            ~Depth() { --d; }
        } guard{depth_};
        // The procedures and classes it defines hold its lines, whatever becomes of its own code:
        // such a module stays with the engine.
        const Module& module = *m;
        std::unique_ptr<Module> passing;
        if (!m->procs.empty() || !m->classes.empty())
            modules_.push_back(std::move(m));
        else
            passing = std::move(m);
        Value result;
        try {
            if (module.expr) {
                // Eval gives the value of its expression, evaluated in the caller's frame.
                result = eval(*module.expr, f);
            } else {
                // New procedures and classes are registered before the code runs, replacing any of
                // the same name.
                for (const auto& p : module.procs) procs_[p->name] = p;
                for (const auto& c : module.classes) classes_[c->name] = c;
                Frame global;
                global.source = f.source;
                // ExecuteGlobal inside a procedure runs in a fresh frame with no procedure, so its
                // Dims make globals; otherwise the caller's frame is used.
                execBlock(module.top, kind == Dynamic::ExecuteGlobal && f.proc ? global : f);
            }
        } catch (const RuntimeError& e) {
            // The module's lines go with it: the error is told at the statement that ran it.
            throw DispatchError(e.number, e.description.toStdString());
        } catch (const Interrupted&) {
            // A stop inside the code is reported at the statement that ran it.
            throw stop(at.line, at.col, f.source);
        }
        return result;
    }

    // What the parser asks now and then: whether the call's time is up.
    std::function<bool()> outOfTime() {
        // The parser calls this during long parses; true makes it throw a timeout ParseError.
        return [this] { return budget_.expired(); };
    }

    size_t stackUsed() const {
        char here;
        // The stack is taken to grow downward; with no base set, or an address above it, the use
        // reads 0.
        return stackBase_ && stackBase_ > &here ? static_cast<size_t>(stackBase_ - &here) : 0;
    }

    TimeBudget& budget_;
    const ScriptUi& ui_;
    // Armed by the outermost guarded call and disarmed when it ends.
    MemoryGuard memory_;
    char* stackBase_ = nullptr;
    ErrObject* err_;
    std::vector<std::unique_ptr<Module>> modules_;
    // Keyed by lower-case name; a later module or ExecuteGlobal replaces a procedure of the same
    // name, while a GetRef taken earlier keeps the old one.
    std::unordered_map<QString, std::shared_ptr<Proc>> procs_;
    std::unordered_map<QString, std::shared_ptr<const ClassDef>> classes_;
    std::unordered_map<QString, Value> globals_;
    // Keeps the object last returned by eval alive until the next eval.
    Value lastEval_;
    std::optional<QLocale> locale_;  // chosen by SetLocale
    // Set by the destructor: instances freed from then on skip Class_Terminate.
    bool dying_ = false;
    // Instances waiting to be freed by destroyInstance's loop.
    std::vector<ClassInstance*> dropped_;
    std::unordered_set<ClassInstance*> live_;
    bool dropping_ = false;
    QString raisedSource_;  // of the error Err.Raise is raising
    // Loop steps, counted only so the clock is read every 1024 of them; wrapping around does no
    // harm.
    uint32_t steps_ = 0;
    uint32_t straight_ = 0;               // statements since the last loop step
    bool memoryStop_ = false;             // the style's memory budget is spent: the call stops
    Interrupted stopped_{0, 0, nullptr};  // where it stopped
    // Set when Class_Terminate ran out of time, so stop() keeps the place recorded there.
    bool stoppedInTerminate_ = false;
    TimeBudget::Clock::time_point nextMemoryLook_;
    // Nesting of engine entry, procedure calls and run-time code, checked against kMaxDepth.
    int depth_ = 0;
    bool explicit_ = false;
    // The seed Rnd starts from when no Randomize ran.
    uint32_t rndSeed_ = 327680;
};

}  // namespace questral::script::vbs

namespace questral::script {
std::unique_ptr<ScriptEngine> MakeVbsEngine(TimeBudget& budget, const ScriptUi& ui) {
    // The engine keeps references to the budget and the UI, so both must outlive it.
    return std::make_unique<vbs::VbsEngine>(budget, ui);
}
}  // namespace questral::script

#include "VbsEngine.moc"
