#pragma once
// The parsed form of a VBScript module: expression and statement trees, and procedures.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "questral/script/VbsValue.h"

namespace questral::script::vbs {

enum class Op : uint8_t {
    None,
    Add,
    Sub,
    Mul,
    Div,
    IntDiv,
    Mod,
    Pow,
    Concat,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Is,
    And,
    Or,
    Xor,
    Eqv,
    Imp,
    Neg,
    Not,
};

struct Node {
    enum class Kind : uint8_t {
        Const,  // value
        Nothing,
        Var,      // name; slot >= 0 for a declared local
        Member,   // kids[0].name
        WithObj,  // .name inside With
        Call,     // kids[0](kids[1..]): call, index or default member
        Paren,    // (kids[0]): passed by value
        Unary,    // op kids[0]
        Binary,   // kids[0] op kids[1]
        Missing,  // an omitted argument
        New,      // New name: object creation, refused
        CaseIs,   // Is op kids[0], in Select Case
        CaseTo,   // kids[0] To kids[1], in Select Case
        Me,       // the instance a class's procedure runs for
    };
    Kind kind;
    Op op = Op::None;
    bool literal = false;  // a string or number constant of the source
    int line = 0, col = 0;
    int slot = -1;
    int height = 1;  // of the tree below: bounds the interpreter's recursion
    // The global a name of a module's own code stands for, found at its first use.
    mutable Value* global = nullptr;
    QString name;   // lower case
    QString shown;  // as written
    Value value;
    std::vector<std::unique_ptr<Node>> kids;
};
using NodePtr = std::unique_ptr<Node>;

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

struct DimItem {
    QString name, shown;
    int slot = -1;
    bool isArray = false;
    std::vector<NodePtr> bounds;
};

struct Stmt {
    enum class Kind : uint8_t {
        Assign,   // a = b
        Set,      // Set a = b
        Call,     // a (the call expression), args in list
        Dim,      // dims
        ReDim,    // dims, flag = Preserve
        Const,    // dims[i] with a = value
        If,       // conds in list, blocks (one more for Else when flag)
        Select,   // a, caseLists, blocks (one more for Else when flag)
        For,      // a var, b from, c to, d step; blocks[0]
        ForEach,  // a var, b collection; blocks[0]
        DoLoop,   // a cond (may be null), flag bits; blocks[0]
        While,    // a cond; blocks[0]
        With,     // a; blocks[0]
        Exit,     // flag = ExitKind
        OnErrorResume,
        OnErrorGoto0,
        Erase,      // a
        Randomize,  // a (may be null)
        OptionExplicit,
    };
    Kind kind;
    int line = 0, col = 0;
    int flag = 0;
    NodePtr a, b, c, d;
    std::vector<NodePtr> list;
    std::vector<std::vector<NodePtr>> caseLists;
    std::vector<Block> blocks;
    std::vector<DimItem> dims;
};

enum ExitKind { ExitSub = 1, ExitFunction, ExitFor, ExitDo };
// Do loop flags.
enum DoFlags { DoPreTest = 1, DoPostTest = 2, DoUntil = 4 };

enum class ProcKind : uint8_t { Sub, Function, Get, Let, Set };

struct Param {
    QString name;
    bool byVal = false;
};

struct Proc {
    QString name, shown;
    bool isFunction = false;  // has a result: a Function or a Property Get
    ProcKind kind = ProcKind::Sub;
    bool isPublic = true;
    bool isDefault = false;
    std::vector<Param> params;
    int slotCount = 0;      // params first, then the result (functions), then Dims
    int declaredSlots = 0;  // the slots above; the rest are names bound at their first use
    std::unordered_map<QString, int> slotNames;  // for code that Execute adds inside it
    int resultSlot = -1;
    Block body;
    int line = 0;
    const QStringList* source = nullptr;
};

// A Class: its variables, and its procedures by kind.
struct ClassDef {
    struct Field {
        QString name, shown;
        bool isPublic = true;
        bool isArray = false;
        std::vector<NodePtr> bounds;
    };
    struct Member {
        int field = -1;  // index in fields, or -1
        std::shared_ptr<Proc> method, get, let, set;
    };
    QString name, shown;
    std::vector<Field> fields;
    std::unordered_map<QString, Member> members;
    QString defaultMember;  // lower case; empty when there is none
    std::shared_ptr<Proc> initialize, terminate;
};

struct Module {
    QStringList lines;  // the source, for error texts
    std::string file;   // the name the module was added under
    Block top;
    std::vector<std::shared_ptr<ClassDef>> classes;
    NodePtr expr;  // what Eval parses: one expression
    std::vector<std::shared_ptr<Proc>> procs;
};

// Parses a module; throws ParseError.
struct ParseError {
    int32_t number;
    int line, col;
    QString detail;
};
// `stop`, when given, is asked every kStopPoll tokens read and every kStopPoll taken; true ends
// the parse with the ParseError kErrTimeout, so that a megabyte of code built at run time cannot
// hold the launcher past the time limit.
constexpr size_t kStopPoll = 4096;
std::unique_ptr<Module> Parse(const QString& source, const std::function<bool()>& stop = {});
std::unique_ptr<Module> ParseExpression(const QString& source,
                                        const std::function<bool()>& stop = {});

// Calls `f` on every expression node of the statements, outside procedures.
template <typename F>
void ForEachNode(Node& n, F& f) {
    f(n);
    for (NodePtr& k : n.kids) ForEachNode(*k, f);
}
template <typename F>
void ForEachNode(Block& block, F& f) {
    for (auto& s : block) {
        for (NodePtr* p : {&s->a, &s->b, &s->c, &s->d})
            if (*p) ForEachNode(**p, f);
        for (NodePtr& n : s->list) ForEachNode(*n, f);
        for (auto& l : s->caseLists)
            for (NodePtr& n : l) ForEachNode(*n, f);
        for (DimItem& d : s->dims)
            for (NodePtr& n : d.bounds) ForEachNode(*n, f);
        for (Block& b : s->blocks) ForEachNode(b, f);
    }
}

}  // namespace questral::script::vbs
