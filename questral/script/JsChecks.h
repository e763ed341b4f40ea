#pragma once
// What QJSEngine is handed is looked at before it parses it. The engine's regular-expression
// parser and matcher recurse once per group within a group, with nothing to stop them before the
// stack ends; its compiler takes time that grows with the square of the members of one object
// literal, the parameters of one function and the substitutions of one template; and its JSON
// parser works in one native step however large the text. Each is measured here, quickly and
// without recursion, so that the bounds (JsBounds.h) refuse what the engine cannot take.

#include <QStringView>
#include <cstdint>

namespace questral::script {

// Groups within groups of one regular expression: the engine's compiler gives up at a few hundred
// and its parser overflows the stack at tens of thousands.
constexpr int kMaxRegExpDepth = 100;
// Its matcher recurses for each step of the text once per group around or within a repeated
// group: past a few levels the text is held to kMaxRegExpWork steps for each level.
constexpr int kRegExpFreeDepth = 6;
constexpr int64_t kMaxRegExpWork = 1500000;
// One pattern, and the code made at run time by eval or Function: the size of a module.
constexpr qsizetype kMaxPatternLength = qsizetype(1) << 20;
// Members of one object literal, parameters (or arguments) of one list and substitutions of one
// template: a few thousand compile in well under a second.
constexpr int kMaxLiteralItems = 2048;
// Values in one JSON text (as many as one array may hold), and members of its objects.
constexpr int64_t kMaxJsonValues = int64_t(1) << 22;
constexpr int64_t kMaxJsonMembers = 200000;

struct SourceProblem {
    int32_t number = 0;  // 0: none; kErrOutOfStack: nested too deep; kErrOutOfMemory: too large
    int line = 0;        // 1-based
};

// A script's source, as a module, eval or Function hands it over: its size, the nesting of every
// regular expression it may hold, and the items of its literals and lists.
SourceProblem CheckJsSource(QStringView code);

// A pattern for RegExp (or for match and search, which make one): its length and nesting. 0,
// kErrOutOfStack or kErrOutOfMemory.
int32_t CheckRegExpPattern(QStringView pattern);

// Running the pattern on a text of `length` characters: 0, or kErrOutOfStack.
int32_t CheckRegExpInput(QStringView pattern, int64_t length);

// What parsing a JSON text builds, counted without parsing it.
struct JsonShape {
    int64_t values = 0;   // every value, containers included
    int64_t members = 0;  // of objects
    int64_t bytes = 0;    // an estimate of the memory the engine gives them
};
JsonShape MeasureJson(QStringView text);

}  // namespace questral::script
