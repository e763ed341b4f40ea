#include "qarnedit/engine/LineParser.h"

#include <cstring>
#include <fstream>

#include "qarnedit/engine/EngineContext.h"
#include "qarnedit/engine/FileLayer.h"
#include "qarnedit/engine/TextTable.h"
#include "qarnedit/engine/Util.h"

namespace qarnedit {

namespace {

constexpr char kScrambledMark[4] = {'S', 'C', 'R', '\x01'};

// Hands one line to the callback; a refusal is reported with the line's number.
int passLine(EngineContext& ctx, std::string_view line, int number, const AsciiCallback& callback) {
    AsciiTokens& tokens = ctx.parser.tokens;
    ascii_Tokenize(ctx, tokens, line);
    if (tokens.count == 0 || tokens.token[0][0] == '/') return 0;
    int result = callback(&tokens, number);
    if (result != 0) {
        std::string text = texttool_Format(ctx, "Dialog Message", "BAD_LINE_NUMBER",
                                           "Error in line %i", {static_cast<long long>(number)});
        std::string caption = texttool_Format(ctx, "Dialog Message", "ASCII_PARSE", "ASCII Parse");
        ctx.reports.add({kReportBadLine, text, caption, platform::Severity::Critical});
    }
    return result;
}

// Lines end at CR LF (Windows), LF (any Linux editor) or a lone CR: a file saved with other line
// ends than the game's must not read as one long line.
int parseText(EngineContext& ctx, std::string_view data, const AsciiCallback& callback) {
    int number = 0;
    while (!data.empty()) {
        const size_t end = data.find_first_of("\r\n");
        std::string_view line = data.substr(0, end);
        size_t next = data.size();
        if (end != std::string_view::npos) {
            next = end + (data.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        }
        data.remove_prefix(next);
        if (int result = passLine(ctx, line, ++number, callback)) return result;
    }
    return callback(nullptr, number + 1);
}

void refuseScrambled(EngineContext& ctx, std::string_view name) {
    if (ctx.scramble.textRefusalShown) return;
    ctx.scramble.textRefusalShown = true;
    ctx.reports.add({kReportScrambled,
                     "\"" + std::string(name) +
                         "\" is stored scrambled. This build of the editor cannot read "
                         "scrambled game data, so the file is not read.",
                     {},
                     platform::Severity::Warning});
}

}  // namespace

void ascii_Tokenize(EngineContext& ctx, AsciiTokens& record, std::string_view line) {
    record.count = 0;
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return;
    line.remove_prefix(start);
    // Tokens end at a NUL, so a NUL inside the line ends it as well.
    line = line.substr(0, line.find('\0'));
    std::string& copy = ctx.parser.line;
    copy.assign(line);
    bool inQuotes = false, tokenStarts = true;
    for (size_t i = 0; i <= copy.size(); ++i) {
        char& c = copy.data()[i];
        if (!inQuotes && (c == ' ' || c == ',' || c == '\t')) {
            c = '\0';
            tokenStarts = true;
        } else if (c == '"') {
            c = '\0';
            inQuotes = !inQuotes;
            tokenStarts = true;
        } else {
            if (tokenStarts && record.count == kMaxTokens) break;  // the rest is ignored
            if (tokenStarts) record.token[record.count++] = &c;
            tokenStarts = false;
        }
    }
}

int64_t ascii_FieldNumber(EngineContext& ctx, std::string_view file, int line,
                          const AsciiTokens& tokens, int token, int bits) {
    return ascii_FieldNumber(ctx, file, line, tokens, token, bits, -(int64_t{1} << (bits - 1)),
                             (int64_t{1} << bits) - 1);
}

int64_t ascii_FieldNumber(EngineContext& ctx, std::string_view file, int line,
                          const AsciiTokens& tokens, int token, int bits, int64_t lowest,
                          int64_t highest) {
    const std::string_view text = token < tokens.count ? tokens.token[token] : "";
    const int64_t v = util_ParseWide(text);
    if (v >= lowest && v <= highest) return v;
    ctx.reports.add({kReportBadLine,
                     "Line " + std::to_string(line) + ": " +
                         util_UnfitNumber(tokens.token[0], text, bits, lowest, highest) + ".",
                     std::string(file), platform::Severity::Warning});
    return 0;
}

int ascii_ParseFile(EngineContext& ctx, std::string_view name, const AsciiCallback& callback,
                    uint32_t key) {
    long size = file_FileSizeEx(ctx, name);
    if (size < 0) return callback(nullptr, 1);
    PoolBlock block(&ctx.memory.main, ctx.memory.main.getMemEx(size_t(size), 16, nullptr),
                    size_t(size));
    if (!block) return 2;
    long got = 0;
    if (file_OpenEx(ctx, name) >= 0) got = file_Read(ctx, block.data(), size);
    file_Close(ctx);
    // Only the bytes actually read are parsed; the rest of the block was never written.
    std::string_view data(reinterpret_cast<const char*>(block.data()), size_t(std::max(got, 0L)));
    if (key != 0 && data.size() >= 4 && std::memcmp(data.data(), kScrambledMark, 4) == 0) {
        std::span<std::byte> body(block.data() + 4, data.size() - 4);
        if (!ctx.scramble.text) {
            refuseScrambled(ctx, name);
            return 1;
        }
        if (!ctx.scramble.text(body, key)) return 1;
        data.remove_prefix(4);
    }
    return parseText(ctx, data, callback);
}

int ascii_ParseStdioFile(EngineContext& ctx, std::string_view name, const AsciiCallback& callback) {
    auto path = file_ResolveDisk(ctx, name);
    if (!path) return 1;
    // Read in one piece: a mission of thousands of items is megabytes, and growing a string a
    // character at a time cost more than parsing it.
    std::ifstream in(*path, std::ios::binary | std::ios::ate);
    if (!in) return 1;
    const std::streamoff size = in.tellg();
    if (size < 0) return 1;
    std::string data(static_cast<size_t>(size), '\0');
    in.seekg(0);
    in.read(data.data(), size);
    data.resize(static_cast<size_t>(in.gcount()));
    return parseText(ctx, data, callback);
}

}  // namespace qarnedit
