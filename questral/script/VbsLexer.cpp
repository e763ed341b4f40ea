// The VBScript lexer.

#include "questral/script/VbsLexer.h"

#include "questral/script/ScriptHost.h"
#include "questral/script/VbsAst.h"
#include "questral/script/VbsDate.h"

namespace questral::script::vbs::lexer {

// Every lexer and parser failure leaves through this throw, carrying the 1-based line and the
// 0-based column of the offending place, so no call to it ever returns.
[[noreturn]] void error(int32_t number, int line, int col, const QString& detail) {
    throw ParseError{number, line, col, detail};
}

// One forward pass over the text with index i. lineStart is the offset where the current line
// begins, so a token's column is its distance from it, counted from zero. Blanks are not tokens;
// they set spaceBefore on the next token, which the parser uses to tell member access and call
// parentheses from separate operands.
std::vector<Token> Lex(const QString& src, const std::function<bool()>& stop) {
    std::vector<Token> out;
    int line = 1, lineStart = 0;
    qsizetype i = 0;
    const qsizetype n = src.size();
    bool space = false;
    // Polls stop once per kStopPoll tokens (the mask acts as a modulus when kStopPoll is a power
    // of two) and throws the timeout at the token's place. The returned pointer is good only until
    // the next push, since push_back may move the vector's elements.
    auto push = [&](Tok kind, qsizetype start) {
        if ((out.size() & (kStopPoll - 1)) == kStopPoll - 1 && stop && stop())
            error(kErrTimeout, line, static_cast<int>(start - lineStart));
        Token t;
        t.kind = kind;
        t.line = line;
        t.col = static_cast<int>(start - lineStart);
        t.spaceBefore = space;
        out.push_back(std::move(t));
        space = false;
        return &out.back();
    };
    // A run of line breaks gives one Newline, and none is pushed before the first token, so blank
    // lines and comment-only lines vanish. The caller has already moved i past the break, which
    // makes lineStart the first offset of the new line.
    auto newline = [&](qsizetype at) {
        if (!out.empty() && out.back().kind != Tok::Newline) push(Tok::Newline, at);
        ++line;
        lineStart = static_cast<int>(i);
    };
    while (i < n) {
        const QChar c = src[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            ++i;
            space = true;
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            const qsizetype at = i;
            ++i;
            if (c == QLatin1Char('\r') && i < n && src[i] == QLatin1Char('\n')) ++i;
            newline(at);
            continue;
        }
        // An apostrophe comment stops before the line break, so the break still ends the
        // statement.
        if (c == QLatin1Char('\'')) {
            while (i < n && src[i] != QLatin1Char('\r') && src[i] != QLatin1Char('\n')) ++i;
            continue;
        }
        // Line continuation: an underscore after a blank, followed only by blanks to the line end.
        if (c == QLatin1Char('_') && (space || i == 0)) {
            qsizetype j = i + 1;
            while (j < n && (src[j] == QLatin1Char(' ') || src[j] == QLatin1Char('\t'))) ++j;
            // Only blanks up to the line end make it a continuation; otherwise the underscore
            // falls through and starts an identifier.
            if (j >= n || src[j] == QLatin1Char('\r') || src[j] == QLatin1Char('\n')) {
                i = j;
                if (i < n) {
                    if (src[i] == QLatin1Char('\r') && i + 1 < n && src[i + 1] == QLatin1Char('\n'))
                        ++i;
                    ++i;
                }
                // No Newline is pushed, so the statement goes on. The line counter still advances
                // so later columns stay right, and space makes the next token count as preceded by
                // a blank.
                ++line;
                lineStart = static_cast<int>(i);
                space = true;
                continue;
            }
        }
        const qsizetype start = i;
        if (c == QLatin1Char('"')) {
            QString s;
            ++i;
            for (;;) {
                if (i >= n || src[i] == QLatin1Char('\r') || src[i] == QLatin1Char('\n'))
                    error(kErrUnterminatedString, line, static_cast<int>(start - lineStart));
                if (src[i] == QLatin1Char('"')) {
                    // Two quotes in a row stand for one: "a""b" gives a"b. A line break or the end
                    // of the text before the closing quote is an error at the opening quote.
                    if (i + 1 < n && src[i + 1] == QLatin1Char('"')) {
                        s += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                s += src[i++];
            }
            push(Tok::String, start)->value = Value::str(s);
            continue;
        }
        if (c == QLatin1Char('#')) {
            // A date literal, always month/day/year: #1/15/2024#, #1/1/2024 13:45:00#.
            qsizetype j = i + 1;
            while (j < n && src[j] != QLatin1Char('#') && src[j] != QLatin1Char('\n') &&
                   src[j] != QLatin1Char('\r'))
                ++j;
            // The text between the hashes goes to ParseDate. A missing closing hash on the same
            // line, or text it refuses, is a syntax error at the opening hash. The date travels as
            // a Number token.
            double serial = 0;
            if (j >= n || src[j] != QLatin1Char('#') ||
                !ParseDate(src.mid(i + 1, j - i - 1), true, serial))
                error(kErrSyntax, line, static_cast<int>(start - lineStart));
            i = j + 1;
            push(Tok::Number, start)->value = Value::dateOf(serial);
            continue;
        }
        // A dot straight after a name, a number or a closing parenthesis, with no blank between,
        // is lexed as the operator. Only otherwise may a dot before a digit start a number, so x
        // .5 gives the number .5 but x.5 gives a dot and then 5.
        const bool prevIsOperand =
            !out.empty() && !space &&
            (out.back().kind == Tok::Ident || out.back().kind == Tok::Number ||
             (out.back().kind == Tok::Op && out.back().text == QLatin1String(")")));
        if (c.isDigit() ||
            (c == QLatin1Char('.') && i + 1 < n && src[i + 1].isDigit() && !prevIsOperand)) {
            while (i < n && src[i].isDigit()) ++i;
            // A fraction or an exponent makes the value a double; a bare digit run goes through
            // Value::number instead, so 12 and 12.0 differ.
            bool isFloat = false;
            if (i < n && src[i] == QLatin1Char('.')) {
                isFloat = true;
                ++i;
                while (i < n && src[i].isDigit()) ++i;
            }
            // The exponent is taken only when a digit follows its optional sign; in 2e the e is
            // left to start an identifier.
            if (i < n && (src[i] == QLatin1Char('e') || src[i] == QLatin1Char('E'))) {
                qsizetype j = i + 1;
                if (j < n && (src[j] == QLatin1Char('+') || src[j] == QLatin1Char('-'))) ++j;
                if (j < n && src[j].isDigit()) {
                    isFloat = true;
                    i = j;
                    while (i < n && src[i].isDigit()) ++i;
                }
            }
            const double d = src.mid(start, i - start).toDouble();
            push(Tok::Number, start)->value = isFloat ? Value::dbl(d) : Value::number(d);
            continue;
        }
        // These are &H and &O literals in either case: hex digits or 0 to 7, then an optional &
        // suffix that is stripped before Value::parseNumber gets the prefixed text, so &HFF& is
        // read as &HFF. No digits at all is a syntax error. An & followed by anything else is the
        // concatenation operator below.
        if (c == QLatin1Char('&') && i + 1 < n &&
            (src[i + 1] == QLatin1Char('H') || src[i + 1] == QLatin1Char('h') ||
             src[i + 1] == QLatin1Char('O') || src[i + 1] == QLatin1Char('o'))) {
            const bool hex = src[i + 1].toLower() == QLatin1Char('h');
            i += 2;
            const qsizetype digits = i;
            while (i < n && (hex ? isxdigit(src[i].toLatin1())
                                 : (src[i] >= QLatin1Char('0') && src[i] <= QLatin1Char('7'))))
                ++i;
            if (i < n && src[i] == QLatin1Char('&')) ++i;  // the Long suffix
            double d = 0;
            if (i == digits ||
                !Value::parseNumber(QLatin1String(hex ? "&H" : "&O") +
                                        src.mid(digits, i - digits).remove(QLatin1Char('&')),
                                    d))
                error(kErrSyntax, line, static_cast<int>(start - lineStart));
            push(Tok::Number, start)->value = Value::number(d);
            continue;
        }
        // A bracketed name is taken as written up to the closing bracket, without the letter
        // rules, and is never read as Rem. A missing bracket is a syntax error.
        if (c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('[')) {
            QString name;
            if (c == QLatin1Char('[')) {
                ++i;
                while (i < n && src[i] != QLatin1Char(']') && src[i] != QLatin1Char('\n'))
                    name += src[i++];
                if (i >= n || src[i] != QLatin1Char(']'))
                    error(kErrSyntax, line, static_cast<int>(start - lineStart));
                ++i;
            } else {
                while (i < n && (src[i].isLetterOrNumber() || src[i] == QLatin1Char('_'))) ++i;
                name = src.mid(start, i - start);
            }
            // The parser compares keywords and names in this lowercase form, so both are
            // case-insensitive.
            const QString lower = name.toLower();
            // Rem is a comment only as a whole word; Remark is an identifier.
            if (lower == QLatin1String("rem") && c != QLatin1Char('[')) {
                while (i < n && src[i] != QLatin1Char('\r') && src[i] != QLatin1Char('\n')) ++i;
                continue;
            }
            Token* t = push(Tok::Ident, start);
            t->text = name;
            t->lower = lower;
            continue;
        }
        if (c == QLatin1Char(':')) {
            ++i;
            push(Tok::Colon, start);
            continue;
        }
        // Two-character operators are tried first so that <= is not split into < and =.
        static const QString two[] = {QStringLiteral("<="), QStringLiteral(">="),
                                      QStringLiteral("<>")};
        QString op;
        for (const QString& t : two) {
            if (src.mid(i, 2) == t) op = t;
        }
        if (op.isEmpty()) {
            if (QStringLiteral("+-*/\\^&=<>(),.").contains(c))
                op = c;
            else
                error(kErrInvalidCharacter, line, static_cast<int>(start - lineStart));
        }
        i += op.size();
        push(Tok::Op, start)->text = op;
    }
    // This Newline is pushed even when one already ends the list, so the stream always closes with
    // Newline then End. Empty source gives just those two tokens.
    push(Tok::Newline, n);
    push(Tok::End, n);
    return out;
}

}  // namespace questral::script::vbs::lexer
