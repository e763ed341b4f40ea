#pragma once
// The line parser of the editor's text definition files: a file is cut into lines at CR LF, a
// line into at most 30 tokens, comment and empty lines are skipped, and every other line goes
// to the reading module's callback.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qarnedit {

class EngineContext;

inline constexpr int kMaxTokens = 30;

struct AsciiTokens {
    int count = 0;
    const char* token[kMaxTokens] = {};
};

// Called with each line's tokens and its number (from 1); 0 goes on, anything else stops the
// parse. After the last line it is called once more with null tokens and the number one past
// the last line; what it returns then is the parse's result. Tokens live until the next line.
using AsciiCallback = std::function<int(const AsciiTokens* tokens, int line)>;

// The parser's own copy of the line in hand; the tokens point into it. It grows to hold any
// line whole, so a long line is never cut short.
struct ParserState {
    std::string line;
    AsciiTokens tokens;
};

void ascii_Tokenize(EngineContext& ctx, AsciiTokens& record, std::string_view line);
// A file found through the file layer (disk, then archives). A non-zero key lets a file marked
// "SCR\x01" be restored by the text descrambler. 2 when there is no memory for the file.
int ascii_ParseFile(EngineContext& ctx, std::string_view name, const AsciiCallback& callback,
                    uint32_t key);
// A whole number of a definition file's line (the token `token` of `tokens`, line `line` of
// `file`) for a field of `bits` bits: what they hold read either way, signed or not, unless
// `lowest` and `highest` narrow it. A number past them would come out as another one: it reads as
// 0 and is reported (kReportBadLine) with the file, the line and the field, as a mission's is.
int64_t ascii_FieldNumber(EngineContext& ctx, std::string_view file, int line,
                          const AsciiTokens& tokens, int token, int bits);
int64_t ascii_FieldNumber(EngineContext& ctx, std::string_view file, int line,
                          const AsciiTokens& tokens, int token, int bits, int64_t lowest,
                          int64_t highest);
// A disk file read as text lines ending in LF (a CR before it dropped); 1 when it does not open.
int ascii_ParseStdioFile(EngineContext& ctx, std::string_view name, const AsciiCallback& callback);

}  // namespace qarnedit
