#pragma once
// The VBScript lexer: source text into tokens with their line and column, for the parser.

#include <QString>
#include <functional>
#include <vector>

#include "questral/script/VbsValue.h"

namespace questral::script::vbs::lexer {

enum class Tok { End, Newline, Colon, Ident, Number, String, Op };

struct Token {
    Tok kind = Tok::End;
    QString text;   // operator text, or the identifier as written
    QString lower;  // identifiers
    Value value;
    int line = 1, col = 0;
    bool spaceBefore = false;
};

// Throws the ParseError of a script that cannot be read.
[[noreturn]] void error(int32_t number, int line, int col, const QString& detail = {});

// The tokens of a whole source, ending with a Newline and an End token. `stop`, when given, is
// asked now and then; true ends the work with the ParseError kErrTimeout.
std::vector<Token> Lex(const QString& src, const std::function<bool()>& stop = {});

}  // namespace questral::script::vbs::lexer
