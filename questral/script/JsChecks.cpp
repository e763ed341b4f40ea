#include "questral/script/JsChecks.h"

#include <vector>

#include "platform/RuntimeError.h"

namespace questral::script {

using platform::RuntimeError;

namespace {

constexpr int32_t kTooDeep = int32_t(RuntimeError::kErrOutOfStack);
constexpr int32_t kTooLarge = int32_t(RuntimeError::kErrOutOfMemory);

bool lineEnd(QChar c) { return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029'; }

// The deepest nesting of groups in a regular expression from `from` on. A literal's body ends at
// its closing slash, at a line end, or at a parenthesis that closes no group (where the text is
// no regular expression after all). `work` counts the characters looked at.
int regExpDepth(QStringView s, qsizetype from, bool literal, int64_t& work) {
    int depth = 0, deepest = 0;
    bool inClass = false;
    for (qsizetype i = from; i < s.size(); ++i) {
        ++work;
        const QChar c = s[i];
        if (literal && lineEnd(c)) break;
        if (c == u'\\') {
            if (literal && i + 1 < s.size() && lineEnd(s[i + 1])) break;
            ++i;
        } else if (inClass) {
            inClass = c != u']';
        } else if (c == u'[') {
            inClass = true;
        } else if (c == u'(') {
            deepest = std::max(deepest, ++depth);
            if (deepest > kMaxRegExpDepth) break;
        } else if (c == u')') {
            if (depth > 0)
                --depth;
            else if (literal)
                break;
        } else if (literal && c == u'/') {
            break;
        }
    }
    return deepest;
}

int lineOf(QStringView s, qsizetype at) {
    int line = 1;
    for (qsizetype i = 0; i < at && i < s.size(); ++i) {
        if (s[i] == u'\n' || (s[i] == u'\r' && (i + 1 >= s.size() || s[i + 1] != u'\n')) ||
            s[i] == u'\u2028' || s[i] == u'\u2029')
            ++line;
    }
    return line;
}

// Every slash could open a regular expression, whatever a tokenizer would make of it: each is
// measured as one, so that no way of hiding a literal from the tokenizer below hides its nesting.
SourceProblem regExpsIn(QStringView s) {
    // A slash is measured only up to the end of its line, but a crafted line could make every
    // one of its slashes read to its end: the whole is held to a multiple of the source's size.
    const int64_t mostWork = 64 * int64_t(s.size()) + (int64_t(1) << 20);
    int64_t work = 0;
    for (qsizetype i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != u'/' || s[i + 1] == u'/' || s[i + 1] == u'*') continue;
        if (regExpDepth(s, i + 1, true, work) > kMaxRegExpDepth) return {kTooDeep, lineOf(s, i)};
        if (work > mostWork) return {kTooLarge, lineOf(s, i)};
    }
    return {};
}

bool identifierPart(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'\\' || c.unicode() >= 0x80;
}

// Words after which a slash opens a regular expression rather than dividing.
bool expressionKeyword(QStringView w) {
    static const char16_t* const words[] = {u"return", u"typeof", u"instanceof", u"in",    u"of",
                                            u"new",    u"delete", u"void",       u"throw", u"case",
                                            u"do",     u"else",   u"yield",      u"await"};
    for (const char16_t* k : words)
        if (w == QStringView(k)) return true;
    return false;
}

bool conditionKeyword(QStringView w) {
    return w == u"if" || w == u"while" || w == u"for" || w == u"with";
}

// The items of each literal and list, by the usual rules for telling strings, comments, templates
// and regular expressions apart. What the compiler takes in time that grows with their square is
// held to kMaxLiteralItems each.
SourceProblem literalItemsIn(QStringView s) {
    struct Frame {
        QChar open;                 // ( { [ or ` for a template's text
        int items = 0;              // commas at its own level, or a template's substitutions
        bool substitution = false;  // a { that opened a template's ${
        bool condition = false;     // a ( after if, while, for, with
    };
    std::vector<Frame> frames;
    bool valueBefore = false;  // whether a slash now divides
    QStringView lastWord;
    const qsizetype n = s.size();
    qsizetype i = 0;
    // Template text from i on, up to its end or its next substitution.
    auto templateText = [&]() -> bool {
        while (i < n) {
            const QChar c = s[i];
            if (c == u'\\') {
                i += 2;
            } else if (c == u'`') {
                ++i;
                frames.pop_back();
                valueBefore = true;
                return true;
            } else if (c == u'$' && i + 1 < n && s[i + 1] == u'{') {
                i += 2;
                if (++frames.back().items > kMaxLiteralItems) return false;
                frames.push_back({u'{', 0, true, false});
                valueBefore = false;
                return true;
            } else {
                ++i;
            }
        }
        return true;
    };
    while (i < n) {
        const QChar c = s[i];
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        // Blanks and comments leave the last word as it was: "if (" stays a condition.
        if (c.isSpace() || lineEnd(c)) {
            ++i;
            continue;
        }
        if (c == u'/' && next == u'/') {
            while (i < n && !lineEnd(s[i])) ++i;
            continue;
        }
        if (c == u'/' && next == u'*') {
            const qsizetype end = s.indexOf(u"*/", i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            for (++i; i < n && s[i] != c && !lineEnd(s[i]); ++i)
                if (s[i] == u'\\') ++i;
            ++i;
            valueBefore = true;
        } else if (c == u'`') {
            ++i;
            frames.push_back({u'`'});
            if (!templateText()) return {kTooLarge, lineOf(s, i)};
        } else if (c == u'/') {
            ++i;
            if (!valueBefore) {
                bool inClass = false;
                for (; i < n && !lineEnd(s[i]); ++i) {
                    if (s[i] == u'\\') {
                        ++i;
                    } else if (inClass) {
                        inClass = s[i] != u']';
                    } else if (s[i] == u'[') {
                        inClass = true;
                    } else if (s[i] == u'/') {
                        break;
                    }
                }
                for (++i; i < n && identifierPart(s[i]);) ++i;  // the flags
            }
            valueBefore = !valueBefore;
        } else if (identifierPart(c)) {
            const qsizetype start = i;
            while (i < n && (identifierPart(s[i]) || (c.isDigit() && s[i] == u'.'))) ++i;
            lastWord = s.mid(start, i - start);
            valueBefore = !expressionKeyword(lastWord);
            continue;  // lastWord stays for a ( that follows at once
        } else if (c == u'(' || c == u'{' || c == u'[') {
            frames.push_back({c, 0, false, c == u'(' && conditionKeyword(lastWord)});
            valueBefore = false;
            ++i;
        } else if (c == u')' || c == u'}' || c == u']') {
            ++i;
            if (frames.empty() || frames.back().open == u'`') {
                valueBefore = true;
            } else {
                const Frame closed = frames.back();
                frames.pop_back();
                if (closed.substitution) {
                    if (!templateText()) return {kTooLarge, lineOf(s, i)};
                } else {
                    valueBefore = c == u']' || (c == u')' && !closed.condition);
                }
            }
        } else {
            if (c == u',' && !frames.empty() && frames.back().open != u'[' &&
                ++frames.back().items > kMaxLiteralItems)
                return {kTooLarge, lineOf(s, i)};
            valueBefore = false;
            ++i;
        }
        lastWord = {};
    }
    return {};
}

}  // namespace

SourceProblem CheckJsSource(QStringView code) {
    if (code.size() > kMaxPatternLength) return {kTooLarge, 0};
    if (SourceProblem p = regExpsIn(code); p.number) return p;
    return literalItemsIn(code);
}

int32_t CheckRegExpPattern(QStringView pattern) {
    if (pattern.size() > kMaxPatternLength) return kTooLarge;
    int64_t work = 0;
    return regExpDepth(pattern, 0, false, work) > kMaxRegExpDepth ? kTooDeep : 0;
}

int32_t CheckRegExpInput(QStringView pattern, int64_t length) {
    int64_t work = 0;
    const int depth = regExpDepth(pattern, 0, false, work);
    return depth > kRegExpFreeDepth && depth * length > kMaxRegExpWork ? kTooDeep : 0;
}

JsonShape MeasureJson(QStringView t) {
    JsonShape shape;
    std::vector<bool> inObject;  // per open container
    bool key = false;            // the next string is a member's name
    const qsizetype n = t.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = t[i];
        if (c == u'"') {
            const qsizetype start = i;
            for (++i; i < n && t[i] != u'"'; ++i)
                if (t[i] == u'\\') ++i;
            shape.bytes += 48 + 2 * (i - start);
            if (key) {
                ++shape.members;
                key = false;
            } else {
                ++shape.values;
            }
        } else if (c == u'[' || c == u'{') {
            ++shape.values;
            shape.bytes += 64;
            inObject.push_back(c == u'{');
            key = c == u'{';
        } else if (c == u']' || c == u'}') {
            if (!inObject.empty()) inObject.pop_back();
            key = false;
        } else if (c == u',') {
            key = !inObject.empty() && inObject.back();
        } else if (c.isLetterOrNumber() || c == u'-') {
            while (i + 1 < n && (t[i + 1].isLetterOrNumber() || t[i + 1] == u'.' ||
                                 t[i + 1] == u'+' || t[i + 1] == u'-'))
                ++i;
            ++shape.values;
            shape.bytes += 16;
        }
    }
    // Each value holds a place in its container.
    shape.bytes += 8 * shape.values;
    return shape;
}

}  // namespace questral::script
