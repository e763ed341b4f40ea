// Recursive-descent parser of the VBScript subset the style scripts use, over the lexer's tokens.

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "questral/script/ScriptHost.h"
#include "questral/script/VbsAst.h"
#include "questral/script/VbsDate.h"
#include "questral/script/VbsLexer.h"

namespace questral::script::vbs {

namespace {

using namespace lexer;

// These are the words identifier() refuses as names and that may not begin a statement, apart from
// New and Me. Words matched only in context, such as property, default, step, preserve or error,
// are absent, so they can still name variables.
const QSet<QString>& reserved() {
    static const QSet<QString> words = {
        QStringLiteral("and"),      QStringLiteral("call"),    QStringLiteral("case"),
        QStringLiteral("const"),    QStringLiteral("dim"),     QStringLiteral("do"),
        QStringLiteral("each"),     QStringLiteral("else"),    QStringLiteral("elseif"),
        QStringLiteral("empty"),    QStringLiteral("end"),     QStringLiteral("eqv"),
        QStringLiteral("exit"),     QStringLiteral("false"),   QStringLiteral("for"),
        QStringLiteral("function"), QStringLiteral("if"),      QStringLiteral("imp"),
        QStringLiteral("in"),       QStringLiteral("is"),      QStringLiteral("loop"),
        QStringLiteral("mod"),      QStringLiteral("new"),     QStringLiteral("next"),
        QStringLiteral("not"),      QStringLiteral("nothing"), QStringLiteral("null"),
        QStringLiteral("on"),       QStringLiteral("or"),      QStringLiteral("redim"),
        QStringLiteral("select"),   QStringLiteral("set"),     QStringLiteral("sub"),
        QStringLiteral("then"),     QStringLiteral("to"),      QStringLiteral("true"),
        QStringLiteral("until"),    QStringLiteral("wend"),    QStringLiteral("while"),
        QStringLiteral("with"),     QStringLiteral("xor"),     QStringLiteral("private"),
        QStringLiteral("public"),   QStringLiteral("option"),  QStringLiteral("class"),
        QStringLiteral("me"),
    };
    return words;
}

// Downloaded code may nest without end; the parser and the interpreter recurse along the nesting,
// so it is bounded well inside the thread's stack.
constexpr int kMaxNesting = 200;
// The two bounds count different things. kMaxNesting limits the parser's own recursion through
// Nest, while kMaxTreeHeight limits node height through grown(). A chain like a + a + a ... is
// built by a loop without deeper recursion, yet each term adds a tree level, so a long chain meets
// only the second bound.
constexpr int kMaxTreeHeight = 1000;

// All tokens are lexed up front and walked with pos_. Statements build Stmt trees and expressions
// build Node trees. While a procedure is parsed, its names collect in scope_, vars_, dimsInProc_
// and redimsInProc_, and they get their slots when the procedure ends.
class Parser {
public:
    Parser(const QString& src, const std::function<bool()>& stop)
        : toks_(Lex(src, stop)), stop_(stop) {}

    // Separators are skipped; procedures and classes go to their own lists; every other statement
    // joins the module's own code and must end at a separator, End or Else. module_ is set first
    // because procedure() stores a pointer to this module's lines.
    std::unique_ptr<Module> module() {
        auto m = std::make_unique<Module>();
        module_ = m.get();
        while (peek().kind != Tok::End) {
            if (separator()) continue;
            if (startsProc()) {
                m->procs.push_back(procedure());
                continue;
            }
            if (isWord("class")) {
                m->classes.push_back(classDef());
                continue;
            }
            m->top.push_back(statement());
            endOfStatement();
        }
        return m;
    }

    // Reads one expression. The Newline the lexer always appends is skipped, and anything else
    // left over is an error.
    std::unique_ptr<Module> expressionModule() {
        auto m = std::make_unique<Module>();
        module_ = m.get();
        m->expr = expression();
        while (peek().kind == Tok::Newline) next();
        if (peek().kind != Tok::End) failHere(kErrExpectedEndOfStatement);
        return m;
    }

private:
    // ---- tokens
    const Token& peek(int ahead = 0) const {
        // Clamps to the last token, End, so looking past the stream keeps returning End. toks_ is
        // never empty because the lexer always emits Newline and End.
        const size_t k = std::min(pos_ + static_cast<size_t>(ahead), toks_.size() - 1);
        return toks_[k];
    }
    // Polls stop once per kStopPoll tokens taken. It never advances past the final End, so
    // consuming at the end keeps returning End.
    const Token& next() {
        if ((++taken_ & (kStopPoll - 1)) == 0 && stop_ && stop_())
            error(kErrTimeout, peek().line, peek().col);
        return toks_[pos_ < toks_.size() - 1 ? pos_++ : pos_];
    }
    // Compares the token's lowercase form, so w must be written in lowercase.
    bool isWord(const char* w, int ahead = 0) const {
        const Token& t = peek(ahead);
        return t.kind == Tok::Ident && t.lower == QLatin1String(w);
    }
    bool isOp(const char* o, int ahead = 0) const {
        const Token& t = peek(ahead);
        return t.kind == Tok::Op && t.text == QLatin1String(o);
    }
    bool acceptWord(const char* w) {
        if (!isWord(w)) return false;
        next();
        return true;
    }
    bool acceptOp(const char* o) {
        if (!isOp(o)) return false;
        next();
        return true;
    }
    [[noreturn]] void failHere(int32_t number) { error(number, peek().line, peek().col); }
    void expectWord(const char* w, int32_t number) {
        if (!acceptWord(w)) failHere(number);
    }
    void expectOp(const char* o, int32_t number) {
        if (!acceptOp(o)) failHere(number);
    }
    bool separator() {
        if (peek().kind == Tok::Newline || peek().kind == Tok::Colon) {
            next();
            return true;
        }
        return false;
    }
    // Else also ends a statement, so in If a Then b Else c the statement b stops before Else.
    bool atEndOfStatement() const {
        const Tok k = peek().kind;
        return k == Tok::Newline || k == Tok::Colon || k == Tok::End || isWord("else");
    }
    void endOfStatement() {
        if (!atEndOfStatement()) failHere(kErrExpectedEndOfStatement);
    }
    // Returns a copy of the token and refuses reserved words. Member names after a dot are not
    // checked this way.
    Token identifier() {
        const Token& t = peek();
        if (t.kind != Tok::Ident || reserved().contains(t.lower)) failHere(kErrExpectedIdentifier);
        return next();
    }

    // One level deeper in the parser's own recursion.
    struct Nest {
        Parser& p;
        // The count rises before the check; a throw here ends the whole parse, so the level it
        // added is never undone or read.
        explicit Nest(Parser& parser) : p(parser) {
            if (++p.nesting_ > kMaxNesting) p.failHere(kErrOutOfStack);
        }
        ~Nest() { --p.nesting_; }
    };
    // A node whose kids are in place: its height, refused past what the interpreter may walk.
    NodePtr grown(NodePtr n) {
        // Height is one more than the tallest kid: a node over kids of heights 3 and 5 gets 6.
        // Leaves made by node() alone never pass through here.
        int h = 0;
        for (const NodePtr& k : n->kids) h = std::max(h, k->height);
        n->height = h + 1;
        if (n->height > kMaxTreeHeight) error(kErrOutOfStack, n->line, n->col);
        return n;
    }

    NodePtr node(Node::Kind kind, const Token& at) {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->line = at.line;
        n->col = at.col;
        return n;
    }

    // ---- procedures
    bool startsProc() const {
        // Looks ahead without consuming: an optional Public or Private, an optional Default, then
        // Sub, Function or Property. For Public Default Function, the keyword is found at k = 2.
        int k = 0;
        if (isWord("public") || isWord("private")) k = 1;
        if (isWord("default", k)) ++k;
        return isWord("sub", k) || isWord("function", k) || isWord("property", k);
    }

    // Class name ... End Class: variables and procedures.
    std::shared_ptr<ClassDef> classDef() {
        // Skips the Class keyword. The module's declared names are swapped out so class fields
        // start a fresh set, and they are put back at End Class.
        next();
        auto c = std::make_shared<ClassDef>();
        const Token name = identifier();
        c->name = name.lower;
        c->shown = name.text;
        endOfStatement();
        inClass_ = true;
        QSet<QString> outerDims;
        std::swap(outerDims, dimmed_);
        for (;;) {
            if (separator()) continue;
            // Running out of tokens inside a class reports a missing End.
            if (peek().kind == Tok::End) failHere(kErrExpectedEnd);
            if (acceptWord("end")) {
                expectWord("class", kErrExpectedClass);
                break;
            }
            if (startsProc()) {
                std::shared_ptr<Proc> proc = procedure();
                // Accessors and methods of one name share a Member entry, each kind in its own
                // slot.
                ClassDef::Member& m = c->members[proc->name];
                std::shared_ptr<Proc>* slot = &m.method;
                if (proc->kind == ProcKind::Get) slot = &m.get;
                if (proc->kind == ProcKind::Let) slot = &m.let;
                if (proc->kind == ProcKind::Set) slot = &m.set;
                // Refused cases are a second procedure in the same slot, a name already used by a
                // field, a method beside any property accessor, and an accessor beside a method.
                // Kinds up to Function count as methods here, and later kinds as accessors.
                // Property Get x together with Property Let x is allowed; adding Function x is
                // not.
                if (*slot || m.field >= 0 ||
                    (proc->kind <= ProcKind::Function && (m.get || m.let || m.set)) ||
                    (proc->kind > ProcKind::Function && m.method))
                    error(kErrNameRedefined, proc->line, 0);
                if (proc->isDefault) {
                    // Several procedures may be Default only when they share one name, such as a
                    // Get and a Let of the same property.
                    if (!c->defaultMember.isEmpty() && c->defaultMember != proc->name)
                        error(kErrMultipleDefault, proc->line, 0);
                    c->defaultMember = proc->name;
                }
                if (proc->name == QLatin1String("class_initialize") ||
                    proc->name == QLatin1String("class_terminate")) {
                    // Class_Initialize and Class_Terminate take no parameters. Besides their
                    // normal slot, they are also kept in the class's own initialize and terminate
                    // fields.
                    if (!proc->params.empty()) error(kErrInitializeArguments, proc->line, 0);
                    (proc->name == QLatin1String("class_initialize") ? c->initialize
                                                                     : c->terminate) = proc;
                }
                *slot = std::move(proc);
                continue;
            }
            // Variables: Public, Private or Dim, each with its bounds.
            bool isPublic = true;
            // Dim in a class declares a public field, just as Public does.
            if (isWord("private"))
                isPublic = false;
            else if (!isWord("public") && !isWord("dim"))
                failHere(kErrExpectedStatement);
            next();
            do {
                const Token n = identifier();
                ClassDef::Field field;
                field.name = n.lower;
                field.shown = n.text;
                field.isPublic = isPublic;
                field.isArray = declaredBounds(field.bounds);
                ClassDef::Member& m = c->members[n.lower];
                // A field may not share its name with another field or with any procedure.
                // Procedures declared later meet the same check through m.field.
                if (m.field >= 0 || m.method || m.get || m.let || m.set)
                    error(kErrNameRedefined, n.line, n.col);
                // The member records the field's index in fields, which is the order of
                // declaration.
                m.field = static_cast<int>(c->fields.size());
                c->fields.push_back(std::move(field));
            } while (acceptOp(","));
            endOfStatement();
        }
        std::swap(outerDims, dimmed_);
        inClass_ = false;
        return c;
    }

    std::shared_ptr<Proc> procedure() {
        auto proc = std::make_shared<Proc>();
        // Only Private changes the visibility here. Default is allowed only on a public procedure
        // inside a class.
        if (isWord("private")) proc->isPublic = false;
        if (isWord("public") || isWord("private")) next();
        if (acceptWord("default")) {
            if (!proc->isPublic || !inClass_) failHere(kErrSyntax);
            proc->isDefault = true;
        }
        proc->line = peek().line;
        const char* ender = "sub";
        int32_t enderError = kErrExpectedSub;
        if (isWord("property")) {
            // Property is accepted only inside a class and needs Get, Let or Set after it.
            if (!inClass_) failHere(kErrSyntax);
            next();
            if (acceptWord("get"))
                proc->kind = ProcKind::Get;
            else if (acceptWord("let"))
                proc->kind = ProcKind::Let;
            else if (acceptWord("set"))
                proc->kind = ProcKind::Set;
            else
                failHere(kErrSyntax);
            ender = "property";
            enderError = kErrExpectedProperty;
        } else if (isWord("function")) {
            proc->kind = ProcKind::Function;
            ender = "function";
            enderError = kErrExpectedFunction;
            next();
        } else {
            // This is a plain Sub; startsProc has already checked the keyword.
            next();
        }
        // Functions and Property Get return a value, held in a slot named like the procedure.
        proc->isFunction = proc->kind == ProcKind::Function || proc->kind == ProcKind::Get;
        const Token name = identifier();
        proc->name = name.lower;
        proc->shown = name.text;
        // This points at the module's lines, which Parse fills only after parsing ends.
        proc->source = &module_->lines;
        // Each procedure starts with empty local tables. The outer declared names are saved and
        // restored at the end, so one name may be declared in the module and again in each
        // procedure.
        scope_.clear();
        vars_.clear();
        QSet<QString> outerDims;
        std::swap(outerDims, dimmed_);
        constants_.clear();
        if (acceptOp("(")) {
            while (!isOp(")")) {
                Param p;
                if (acceptWord("byval"))
                    p.byVal = true;
                else
                    acceptWord("byref");
                const Token pn = identifier();
                // A parameter written as a() takes empty parentheses, which leave no trace in the
                // Param.
                if (acceptOp("(")) expectOp(")", kErrExpectedRParen);
                p.name = pn.lower;
                if (scope_.contains(p.name)) error(kErrNameRedefined, pn.line, pn.col);
                // Parameters get slots in order from 0. They also enter dimmed_, so a Dim of a
                // parameter's name is refused.
                scope_.insert(p.name, static_cast<int>(scope_.size()));
                dimmed_.insert(p.name);
                proc->params.push_back(p);
                if (!acceptOp(",")) break;
            }
            expectOp(")", kErrExpectedRParen);
        }
        if (proc->isFunction) {
            // The result slot follows the parameters: for Function f(a, b), a is 0, b is 1 and f
            // is 2.
            proc->resultSlot = static_cast<int>(scope_.size());
            scope_.insert(proc->name, proc->resultSlot);
        }
        // Property Let and Property Set need at least one parameter.
        if ((proc->kind == ProcKind::Let || proc->kind == ProcKind::Set) && proc->params.empty())
            error(kErrLetSetArguments, name.line, name.col);
        inProc_ = true;
        proc->body = block({});
        expectWord("end", kErrExpectedEnd);
        expectWord(ender, enderError);
        inProc_ = false;
        // After the body, each variable use whose name is a parameter, the result, or a Dim or
        // Const of the body gets that slot. These slots are known because declare() added them
        // while the body was parsed.
        for (Node* v : vars_) {
            auto it = scope_.find(v->name);
            if (it != scope_.end()) v->slot = *it;
        }
        // Dim and Const items get their slot, or -1 when the name has none.
        for (DimItem* d : dimsInProc_) d->slot = scope_.value(d->name, -1);
        dimsInProc_.clear();
        // Every other name gets a slot too, bound when the procedure first uses it: to a
        // variable of its Class, a global, or else a variable of its own.
        proc->declaredSlots = static_cast<int>(scope_.size());
        // Undeclared names get new slots after the declared ones, one per distinct name. With two
        // declared slots, uses of x, y, x give x slot 2 and y slot 3.
        for (Node* v : vars_) {
            if (v->slot >= 0) continue;
            auto it = scope_.find(v->name);
            if (it == scope_.end()) it = scope_.insert(v->name, static_cast<int>(scope_.size()));
            v->slot = *it;
        }
        // A ReDim name takes the slot of a name already present, or a new one if there is none.
        for (DimItem* d : redimsInProc_) {
            auto it = scope_.find(d->name);
            if (it == scope_.end()) it = scope_.insert(d->name, static_cast<int>(scope_.size()));
            d->slot = *it;
        }
        redimsInProc_.clear();
        // slotCount is the frame size, and slotNames maps each name back to its slot.
        proc->slotCount = static_cast<int>(scope_.size());
        for (auto it = scope_.cbegin(); it != scope_.cend(); ++it)
            proc->slotNames[it.key()] = it.value();
        // The outer declared names come back and the local tables are cleared, so code after the
        // procedure is parsed as module code again.
        std::swap(outerDims, dimmed_);
        scope_.clear();
        vars_.clear();
        return proc;
    }

    // In module code, declarations take no slot. In a procedure, a name already present keeps its
    // slot instead of getting a second one; for example, Dim f inside Function f shares the result
    // slot.
    void declare(DimItem& d) {
        if (!inProc_) return;
        if (!scope_.contains(d.name)) scope_.insert(d.name, static_cast<int>(scope_.size()));
        dimsInProc_.push_back(&d);
    }

    // ---- blocks and statements
    // Statements up to (not including) one of the words that ends the block.
    Block block(std::initializer_list<const char*> enders) {
        // Returns at End or at any closing word without taking it. The caller then expects its own
        // word, so a Wend that closes a For is reported as a missing Next. A procedure header
        // inside a block is refused.
        Block b;
        for (;;) {
            if (separator()) continue;
            if (peek().kind == Tok::End) return b;
            if (isWord("end") || isWord("next") || isWord("loop") || isWord("wend") ||
                isWord("else") || isWord("elseif") || isWord("case"))
                return b;
            (void)enders;
            if (startsProc()) failHere(kErrExpectedStatement);
            b.push_back(statement());
            endOfStatement();
        }
    }

    std::unique_ptr<Stmt> stmt(Stmt::Kind kind, const Token& at) {
        auto s = std::make_unique<Stmt>();
        s->kind = kind;
        s->line = at.line;
        s->col = at.col;
        return s;
    }

    // Each statement counts one nesting level and must start with a name or a dot (a member of the
    // With object). Public and Private lead to Dim unless Const follows; in that case they are
    // dropped and Const is read.
    std::unique_ptr<Stmt> statement() {
        const Nest nest(*this);
        const Token at = peek();
        if (at.kind != Tok::Ident && !isOp(".")) failHere(kErrExpectedStatement);
        const QString& w = at.lower;
        if (w == QLatin1String("dim") ||
            ((w == QLatin1String("public") || w == QLatin1String("private")) &&
             !isWord("const", 1))) {
            next();
            return dimStatement(at);
        }
        if (w == QLatin1String("public") || w == QLatin1String("private")) next();
        if (isWord("const")) return constStatement(next());
        if (w == QLatin1String("redim")) return redimStatement(next());
        if (w == QLatin1String("set")) {
            next();
            auto s = stmt(Stmt::Kind::Set, at);
            // Set reads its target with statement-start rules, then =, then the object expression.
            s->a = postfix(true);
            expectOp("=", kErrExpectedEquals);
            s->b = expression();
            return s;
        }
        if (w == QLatin1String("if")) return ifStatement(next());
        if (w == QLatin1String("select")) return selectStatement(next());
        if (w == QLatin1String("for")) return forStatement(next());
        if (w == QLatin1String("do")) return doStatement(next());
        if (w == QLatin1String("while")) {
            next();
            auto s = stmt(Stmt::Kind::While, at);
            s->a = expression();
            s->blocks.push_back(block({}));
            expectWord("wend", kErrExpectedWend);
            return s;
        }
        if (w == QLatin1String("with")) {
            next();
            auto s = stmt(Stmt::Kind::With, at);
            s->a = expression();
            s->blocks.push_back(block({}));
            expectWord("end", kErrExpectedEnd);
            expectWord("with", kErrExpectedWith);
            return s;
        }
        if (w == QLatin1String("exit")) {
            next();
            auto s = stmt(Stmt::Kind::Exit, at);
            // Exit Property is handled as Exit Sub. Only Sub and Function exits are checked for
            // being inside a procedure.
            if (acceptWord("sub"))
                s->flag = ExitSub;
            else if (acceptWord("function"))
                s->flag = ExitFunction;
            else if (acceptWord("for"))
                s->flag = ExitFor;
            else if (acceptWord("do"))
                s->flag = ExitDo;
            else if (acceptWord("property"))
                s->flag = ExitSub;
            else
                failHere(kErrInvalidExit);
            if (!inProc_ && (s->flag == ExitSub || s->flag == ExitFunction))
                error(kErrInvalidExit, at.line, at.col);
            return s;
        }
        if (w == QLatin1String("on")) {
            next();
            expectWord("error", kErrSyntax);
            if (acceptWord("resume")) {
                expectWord("next", kErrSyntax);
                return stmt(Stmt::Kind::OnErrorResume, at);
            }
            expectWord("goto", kErrSyntax);
            // Only On Error GoTo 0 is accepted: the number after GoTo must be zero.
            if (peek().kind != Tok::Number || peek().value.toDouble() != 0) failHere(kErrSyntax);
            next();
            return stmt(Stmt::Kind::OnErrorGoto0, at);
        }
        if (w == QLatin1String("option")) {
            next();
            expectWord("explicit", kErrSyntax);
            return stmt(Stmt::Kind::OptionExplicit, at);
        }
        if (w == QLatin1String("erase")) {
            next();
            auto s = stmt(Stmt::Kind::Erase, at);
            s->a = variable(identifier());
            return s;
        }
        if (w == QLatin1String("randomize")) {
            next();
            auto s = stmt(Stmt::Kind::Randomize, at);
            if (!atEndOfStatement()) s->a = expression();
            return s;
        }
        if (w == QLatin1String("call")) {
            next();
            auto s = stmt(Stmt::Kind::Call, at);
            s->a = postfix(false);
            return s;
        }
        // Reserved words cannot begin an assignment or a call. New and Me can, as the start of an
        // expression such as Me.x = 1.
        if (reserved().contains(w) && w != QLatin1String("new") && w != QLatin1String("me"))
            failHere(kErrExpectedStatement);
        // An assignment or a call without Call.
        NodePtr target = postfix(true);
        if (acceptOp("=")) {
            // flag 1 marks an assignment to a constant. In a procedure, that is its own Const, or
            // a module Const whose name no parameter, result or earlier declaration of the
            // procedure hides.
            auto s = stmt(Stmt::Kind::Assign, at);
            // A constant keeps its value: the assignment fails when it runs.
            if (target->kind == Node::Kind::Var &&
                (inProc_ ? constants_.contains(target->name) ||
                               (!scope_.contains(target->name) &&
                                moduleConstants_.contains(target->name))
                         : moduleConstants_.contains(target->name)))
                s->flag = 1;
            s->a = std::move(target);
            s->b = expression();
            return s;
        }
        // A Sub called without Call takes its arguments bare: "s(1, 2)" is refused as the
        // runtime refuses it, not read as a call whose extra arguments vanish.
        if (target->kind == Node::Kind::Call && target->kids.size() > 2 && atEndOfStatement())
            error(kErrParensOnSubCall, target->line, target->col);
        // The check above counts the callee as a kid, so more than two kids means at least two
        // arguments. With a blank before the parenthesis, postfix stopped at it: s (1, 2) is
        // refused, while s (1), 2 passes, because that list does not end the statement.
        if (isOp("(") && parenthesesHoldList()) failHere(kErrParensOnSubCall);
        auto s = stmt(Stmt::Kind::Call, at);
        if (!atEndOfStatement()) {
            // "name arg, arg": the arguments follow the name without parentheses.
            auto call = node(Node::Kind::Call, at);
            call->kids.push_back(std::move(target));
            arguments(call->kids, false);
            s->a = std::move(call);
        } else {
            s->a = std::move(target);
        }
        return s;
    }

    // At "(": whether the parenthesis holds a comma-separated list and closes the statement.
    bool parenthesesHoldList() const {
        // Scans ahead from the opening parenthesis without consuming. The result is true only if a
        // comma sits at the outermost depth and the matching parenthesis is followed by the end of
        // the statement or Else. In s (a(1, 2)) the comma is one level deeper, so the result is
        // false.
        int depth = 0;
        bool comma = false;
        for (size_t k = pos_; k < toks_.size(); ++k) {
            const Token& t = toks_[k];
            if (t.kind == Tok::Newline || t.kind == Tok::End || t.kind == Tok::Colon) return false;
            if (t.kind != Tok::Op) continue;
            if (t.text == QLatin1String("(")) {
                ++depth;
            } else if (t.text == QLatin1String(")")) {
                if (--depth == 0) {
                    const Token& after = toks_[std::min(k + 1, toks_.size() - 1)];
                    return comma &&
                           (after.kind == Tok::Newline || after.kind == Tok::End ||
                            after.kind == Tok::Colon ||
                            (after.kind == Tok::Ident && after.lower == QLatin1String("else")));
                }
            } else if (t.text == QLatin1String(",") && depth == 1) {
                comma = true;
            }
        }
        return false;
    }

    // Reads arguments up to ), or up to the end of the statement when closing is false. An empty
    // place becomes a Missing node: f(1,,3) gives 1, Missing, 3, and the trailing comma in f(1,)
    // adds a final Missing. into already holds the callee, so f() gets no Missing.
    void arguments(std::vector<NodePtr>& into, bool closing) {
        for (;;) {
            if ((closing && isOp(")")) || (!closing && atEndOfStatement())) {
                if (!into.empty() && into.size() > 1)
                    into.push_back(node(Node::Kind::Missing, peek()));
                return;
            }
            if (isOp(",")) {
                into.push_back(node(Node::Kind::Missing, peek()));
            } else {
                into.push_back(expression());
            }
            if (!acceptOp(",")) return;
        }
    }

    // Dim and Const name each variable once in a procedure, or once in a module's own code.
    void firstDeclaration(const Token& name) {
        // dimmed_ holds the names declared so far in the current procedure, class or module code.
        // A second Dim or Const of such a name is an error; ReDim never enters it.
        if (dimmed_.contains(name.lower)) error(kErrNameRedefined, name.line, name.col);
        dimmed_.insert(name.lower);
    }

    // "(bounds)" after a declared name: whether there is one (an array), with its bounds.
    bool declaredBounds(std::vector<NodePtr>& bounds) {
        // x() is an array with no bounds; x(3, 4) keeps two bound expressions.
        if (!acceptOp("(")) return false;
        if (!isOp(")")) {
            do {
                bounds.push_back(expression());
            } while (acceptOp(","));
        }
        expectOp(")", kErrExpectedRParen);
        return true;
    }

    std::unique_ptr<Stmt> dimStatement(const Token& at) {
        auto s = stmt(Stmt::Kind::Dim, at);
        do {
            const Token name = identifier();
            firstDeclaration(name);
            DimItem d;
            d.name = name.lower;
            d.shown = name.text;
            d.isArray = declaredBounds(d.bounds);
            s->dims.push_back(std::move(d));
        } while (acceptOp(","));
        // Slots are assigned only after the loop, because declare() keeps pointers into s->dims
        // and pushing more items could move its elements.
        for (DimItem& d : s->dims) declare(d);
        return s;
    }

    std::unique_ptr<Stmt> redimStatement(const Token& at) {
        auto s = stmt(Stmt::Kind::ReDim, at);
        // Preserve is flag 1. Every item needs at least one bound in parentheses.
        if (acceptWord("preserve")) s->flag = 1;
        do {
            const Token name = identifier();
            DimItem d;
            d.name = name.lower;
            d.shown = name.text;
            d.isArray = true;
            expectOp("(", kErrExpectedLParen);
            do {
                d.bounds.push_back(expression());
            } while (acceptOp(","));
            expectOp(")", kErrExpectedRParen);
            s->dims.push_back(std::move(d));
        } while (acceptOp(","));
        // ReDim declares nothing: in a procedure it resizes the array of the name as it is
        // found, a variable of its own, of its Class or a global, and makes one only when
        // there is none.
        if (inProc_) {
            for (DimItem& d : s->dims) redimsInProc_.push_back(&d);
        }
        return s;
    }

    std::unique_ptr<Stmt> constStatement(const Token& at) {
        auto s = stmt(Stmt::Kind::Const, at);
        do {
            const Token name = identifier();
            // The constant is noted before its value is parsed. Its value is kept as the single
            // entry of bounds.
            firstDeclaration(name);
            (inProc_ ? constants_ : moduleConstants_).insert(name.lower);
            DimItem d;
            d.name = name.lower;
            d.shown = name.text;
            expectOp("=", kErrExpectedEquals);
            d.bounds.push_back(expression());
            s->dims.push_back(std::move(d));
        } while (acceptOp(","));
        for (DimItem& d : s->dims) declare(d);
        return s;
    }

    std::unique_ptr<Stmt> ifStatement(const Token& at) {
        auto s = stmt(Stmt::Kind::If, at);
        // list and blocks run in parallel, each condition guarding the block of the same index.
        // flag 1 means one more block, the Else, follows them.
        s->list.push_back(expression());
        expectWord("then", kErrExpectedThen);
        // Anything but a line break or colon after Then starts the one-line form, which needs no
        // End If. If a Then: b is read as the block form.
        if (peek().kind != Tok::Newline && peek().kind != Tok::Colon) {
            // One-line form: statements separated by colons up to the line's end.
            s->blocks.push_back(lineStatements());
            if (acceptWord("else")) {
                s->flag = 1;
                s->blocks.push_back(lineStatements());
            }
            return s;
        }
        s->blocks.push_back(block({}));
        for (;;) {
            if (acceptWord("elseif")) {
                s->list.push_back(expression());
                expectWord("then", kErrExpectedThen);
                s->blocks.push_back(block({}));
                continue;
            }
            if (acceptWord("else")) {
                s->flag = 1;
                s->blocks.push_back(block({}));
            }
            break;
        }
        expectWord("end", kErrExpectedEnd);
        expectWord("if", kErrExpectedIf);
        return s;
    }

    // Reads the statements of a one-line If up to the line end, Else or End, and takes none of
    // these.
    Block lineStatements() {
        Block b;
        for (;;) {
            if (peek().kind == Tok::Colon) {
                next();
                continue;
            }
            if (peek().kind == Tok::Newline || peek().kind == Tok::End || isWord("else") ||
                isWord("end"))
                return b;
            b.push_back(statement());
        }
    }

    // After Select Case and its expression, only separators may come before the first Case.
    // caseLists and blocks match by index. Case Else sets flag, adds the last block and ends the
    // list, so any Case after it meets the check for End.
    std::unique_ptr<Stmt> selectStatement(const Token& at) {
        expectWord("case", kErrExpectedCase);
        auto s = stmt(Stmt::Kind::Select, at);
        s->a = expression();
        endOfStatement();
        while (separator()) {
        }
        while (acceptWord("case")) {
            if (acceptWord("else")) {
                s->flag = 1;
                s->blocks.push_back(block({}));
                break;
            }
            std::vector<NodePtr> items;
            do {
                const Token t = peek();
                // Case Is needs a comparison operator. The continue here goes to the comma test of
                // the do-while.
                if (acceptWord("is")) {
                    auto n = node(Node::Kind::CaseIs, t);
                    n->op = comparisonOp();
                    if (n->op == Op::None) failHere(kErrSyntax);
                    n->kids.push_back(expression());
                    items.push_back(std::move(n));
                    continue;
                }
                NodePtr e = expression();
                // a To b becomes a CaseTo node with both ends; a plain expression is stored as it
                // is.
                if (acceptWord("to")) {
                    auto n = node(Node::Kind::CaseTo, t);
                    n->kids.push_back(std::move(e));
                    n->kids.push_back(expression());
                    items.push_back(std::move(n));
                } else {
                    items.push_back(std::move(e));
                }
            } while (acceptOp(","));
            s->caseLists.push_back(std::move(items));
            s->blocks.push_back(block({}));
        }
        expectWord("end", kErrExpectedEnd);
        expectWord("select", kErrExpectedSelect);
        return s;
    }

    Op comparisonOp() {
        // The lexer already makes <=, >= and <> single tokens, so the order of this table does not
        // matter.
        static const std::pair<const char*, Op> ops[] = {{"=", Op::Eq},  {"<>", Op::Ne},
                                                         {"<", Op::Lt},  {">", Op::Gt},
                                                         {"<=", Op::Le}, {">=", Op::Ge}};
        for (const auto& [text, op] : ops) {
            if (acceptOp(text)) return op;
        }
        return Op::None;
    }

    std::unique_ptr<Stmt> forStatement(const Token& at) {
        // For Each takes no name after Next; a name there is left for the end-of-statement check.
        if (acceptWord("each")) {
            auto s = stmt(Stmt::Kind::ForEach, at);
            s->a = variable(identifier());
            expectWord("in", kErrSyntax);
            s->b = expression();
            s->blocks.push_back(block({}));
            expectWord("next", kErrExpectedNext);
            return s;
        }
        auto s = stmt(Stmt::Kind::For, at);
        s->a = variable(identifier());
        expectOp("=", kErrExpectedEquals);
        s->b = expression();
        expectWord("to", kErrExpectedTo);
        s->c = expression();
        if (acceptWord("step")) s->d = expression();
        s->blocks.push_back(block({}));
        expectWord("next", kErrExpectedNext);
        // After Next of a counted For, an optional name is skipped without being compared with the
        // loop variable.
        if (peek().kind == Tok::Ident && !reserved().contains(peek().lower)) next();
        return s;
    }

    std::unique_ptr<Stmt> doStatement(const Token& at) {
        auto s = stmt(Stmt::Kind::DoLoop, at);
        if (isWord("while") || isWord("until")) {
            // The condition goes to a in either position. flag tells pre-test from post-test and
            // While from Until, and stays 0 for a loop with no condition. A condition at both ends
            // is refused.
            s->flag = DoPreTest | (isWord("until") ? DoUntil : 0);
            next();
            s->a = expression();
        }
        s->blocks.push_back(block({}));
        expectWord("loop", kErrExpectedLoop);
        if (isWord("while") || isWord("until")) {
            if (s->flag) failHere(kErrExpectedEndOfStatement);
            s->flag = DoPostTest | (isWord("until") ? DoUntil : 0);
            next();
            s->a = expression();
        }
        return s;
    }

    // ---- expressions
    NodePtr variable(const Token& t) {
        // Inside a procedure each use is recorded so that procedure() can give it a slot; in
        // module code it is not recorded.
        auto n = node(Node::Kind::Var, t);
        n->name = t.lower;
        n->shown = t.text;
        if (inProc_) vars_.push_back(n.get());
        return n;
    }

    NodePtr binary(Op op, NodePtr l, NodePtr r, const Token& at) {
        auto n = node(Node::Kind::Binary, at);
        n->op = op;
        n->kids.push_back(std::move(l));
        n->kids.push_back(std::move(r));
        return grown(std::move(n));
    }

    // Precedence from lowest to highest: Imp, Eqv, Xor, Or, And, Not, comparisons and Is, &, + and
    // -, Mod, \, * and /, unary signs, then ^. Each binary level is left-associative, so a - b - c
    // is (a - b) - c.
    NodePtr expression() {
        const Nest nest(*this);
        return imp();
    }

    // nextLevel is a member pointer to the next tighter level. Each keyword found adds a Binary
    // node placed at that keyword's token.
    template <typename Next>
    NodePtr wordChain(const char* word, Op op, Next nextLevel) {
        NodePtr l = (this->*nextLevel)();
        while (isWord(word)) {
            const Token at = next();
            l = binary(op, std::move(l), (this->*nextLevel)(), at);
        }
        return l;
    }
    NodePtr imp() { return wordChain("imp", Op::Imp, &Parser::eqv); }
    NodePtr eqv() { return wordChain("eqv", Op::Eqv, &Parser::xorOp); }
    NodePtr xorOp() { return wordChain("xor", Op::Xor, &Parser::orOp); }
    NodePtr orOp() { return wordChain("or", Op::Or, &Parser::andOp); }
    NodePtr andOp() { return wordChain("and", Op::And, &Parser::notOp); }
    // Not binds looser than comparisons, so Not a = b is Not (a = b). Each Not adds a nesting
    // level.
    NodePtr notOp() {
        if (isWord("not")) {
            const Nest nest(*this);
            const Token at = next();
            auto n = node(Node::Kind::Unary, at);
            n->op = Op::Not;
            n->kids.push_back(notOp());
            return grown(std::move(n));
        }
        return compare();
    }
    // Comparisons chain from the left, so a < b < c is (a < b) < c.
    NodePtr compare() {
        NodePtr l = concat();
        for (;;) {
            const Token at = peek();
            Op op = Op::None;
            if (acceptWord("is"))
                op = Op::Is;
            else
                op = comparisonOp();
            if (op == Op::None) return l;
            l = binary(op, std::move(l), concat(), at);
        }
    }
    // A left-associative level of operator symbols.
    NodePtr symbolChain(std::initializer_list<std::pair<const char*, Op>> ops,
                        NodePtr (Parser::*nextLevel)()) {
        // The texts in ops are distinct single tokens, so at most one of them matches.
        NodePtr l = (this->*nextLevel)();
        for (;;) {
            Op op = Op::None;
            for (const auto& [text, o] : ops) {
                if (isOp(text)) op = o;
            }
            if (op == Op::None) return l;
            const Token at = next();
            l = binary(op, std::move(l), (this->*nextLevel)(), at);
        }
    }
    NodePtr concat() { return symbolChain({{"&", Op::Concat}}, &Parser::additive); }
    NodePtr additive() { return symbolChain({{"+", Op::Add}, {"-", Op::Sub}}, &Parser::modulo); }
    NodePtr modulo() { return wordChain("mod", Op::Mod, &Parser::intDiv); }
    NodePtr intDiv() { return symbolChain({{"\\", Op::IntDiv}}, &Parser::multiplicative); }
    NodePtr multiplicative() {
        return symbolChain({{"*", Op::Mul}, {"/", Op::Div}}, &Parser::unary);
    }
    // A leading plus adds no node, while a minus wraps its operand in Neg. Signs bind looser than
    // ^, so -2 ^ 2 is Neg(2 ^ 2).
    NodePtr unary() {
        if (isOp("-") || isOp("+")) {
            const Nest nest(*this);
            const Token at = next();
            NodePtr operand = unary();
            if (at.text == QLatin1String("+")) return operand;
            auto n = node(Node::Kind::Unary, at);
            n->op = Op::Neg;
            n->kids.push_back(std::move(operand));
            return grown(std::move(n));
        }
        return power();
    }
    // Powers group from the left: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2. A single minus may follow ^ and
    // negates only the next postfix, so 2 ^ -x * y is (2 ^ -x) * y.
    NodePtr power() {
        NodePtr l = postfix(false);
        while (isOp("^")) {
            const Token at = next();
            NodePtr r;
            if (isOp("-")) {
                const Token m = next();
                r = node(Node::Kind::Unary, m);
                r->op = Op::Neg;
                r->kids.push_back(postfix(false));
                r = grown(std::move(r));
            } else {
                r = postfix(false);
            }
            l = binary(Op::Pow, std::move(l), std::move(r), at);
        }
        return l;
    }

    // A primary with its member accesses and argument lists. At the start of a statement a
    // parenthesis after a blank begins the arguments, not an argument list of the name.
    NodePtr postfix(bool statementStart) {
        // A dot is member access only with no blank before it. The member name may be any
        // identifier, reserved ones included, because identifier() does not check it.
        NodePtr e = primary();
        for (;;) {
            if (isOp(".") && !peek().spaceBefore) {
                next();
                const Token name = peek();
                if (name.kind != Tok::Ident) failHere(kErrExpectedIdentifier);
                next();
                auto m = node(Node::Kind::Member, name);
                m->name = name.lower;
                m->shown = name.text;
                m->kids.push_back(std::move(e));
                e = grown(std::move(m));
                continue;
            }
            // Away from the start of a statement a blank does not matter: in x = f (1) the
            // parenthesis still begins f's arguments.
            if (isOp("(") && !(statementStart && peek().spaceBefore)) {
                const Token at = next();
                auto c = node(Node::Kind::Call, at);
                c->kids.push_back(std::move(e));
                arguments(c->kids, true);
                expectOp(")", kErrExpectedRParen);
                e = grown(std::move(c));
                continue;
            }
            return e;
        }
    }

    NodePtr primary() {
        const Token t = peek();
        if (t.kind == Tok::Number || t.kind == Tok::String) {
            next();
            // Number and string tokens become literal constants. True, False, Empty and Null below
            // become constants without the literal mark.
            auto n = node(Node::Kind::Const, t);
            n->value = t.value;
            n->literal = true;
            return n;
        }
        if (isOp("(")) {
            next();
            // The parentheses are kept as their own Paren node rather than dropped.
            auto n = node(Node::Kind::Paren, t);
            n->kids.push_back(expression());
            expectOp(")", kErrExpectedRParen);
            return grown(std::move(n));
        }
        if (isOp(".")) {
            next();
            const Token name = peek();
            if (name.kind != Tok::Ident) failHere(kErrExpectedIdentifier);
            next();
            // A leading dot names a member of the current With object.
            auto n = node(Node::Kind::WithObj, name);
            n->name = name.lower;
            n->shown = name.text;
            return n;
        }
        if (t.kind != Tok::Ident) failHere(kErrExpectedExpression);
        const QString& w = t.lower;
        auto constant = [&](Value v) {
            next();
            auto n = node(Node::Kind::Const, t);
            n->value = std::move(v);
            return n;
        };
        if (w == QLatin1String("true")) return constant(Value::boolean(true));
        if (w == QLatin1String("false")) return constant(Value::boolean(false));
        if (w == QLatin1String("empty")) return constant(Value());
        if (w == QLatin1String("null")) return constant(Value::null());
        if (w == QLatin1String("nothing")) {
            next();
            return node(Node::Kind::Nothing, t);
        }
        if (w == QLatin1String("me")) {
            next();
            auto n = node(Node::Kind::Me, t);
            n->shown = t.text;
            return n;
        }
        // New needs a non-reserved class name after it.
        if (w == QLatin1String("new")) {
            next();
            auto n = node(Node::Kind::New, t);
            const Token id = identifier();
            n->shown = id.text;
            n->name = id.lower;
            return n;
        }
        if (reserved().contains(w)) failHere(kErrExpectedExpression);
        next();
        return variable(t);
    }

    std::vector<Token> toks_;
    std::function<bool()> stop_;
    size_t pos_ = 0;
    size_t taken_ = 0;
    int nesting_ = 0;
    Module* module_ = nullptr;
    bool inProc_ = false;
    // Maps names to slots for the procedure being parsed; it is empty outside procedures.
    QHash<QString, int> scope_;
    // Holds the uses of variables in the current procedure, as raw pointers to nodes the body's
    // tree owns on the heap.
    std::vector<Node*> vars_;
    // Holds items of Dim, Const and ReDim statements in the current procedure, as pointers into
    // each Stmt's dims.
    std::vector<DimItem*> dimsInProc_, redimsInProc_;
    // Holds the names declared in the current scope, for firstDeclaration.
    QSet<QString> dimmed_;
    bool inClass_ = false;
    QSet<QString> constants_, moduleConstants_;  // of the procedure, of the module's own code
};

}  // namespace

// Parsing runs first; a ParseError propagates and no module is returned. The lines are then split
// on CR LF, CR or LF, the same breaks the lexer counts as line ends.
std::unique_ptr<Module> Parse(const QString& source, const std::function<bool()>& stop) {
    Parser p(source, stop);
    auto m = p.module();
    m->lines = source.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    return m;
}

// Works the same as Parse, for a single expression.
std::unique_ptr<Module> ParseExpression(const QString& source, const std::function<bool()>& stop) {
    Parser p(source, stop);
    auto m = p.expressionModule();
    m->lines = source.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    return m;
}

}  // namespace questral::script::vbs
