// Compiles a readable text-table source into an RTXT table at build time:
//   qarn_rtxtc <source.txt> <table.bin>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/AtomicFile.h"
#include "qarnedit/engine/RtxtSource.h"

// Exits with 2 on a wrong argument count, and with 1 when the source cannot be read or parsed or
// the table cannot be written, each message naming the file at fault; 0 means the table was
// written.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <source.txt> <table.bin>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    // The whole file is read in binary mode, so the parser sees the bytes unchanged, line endings
    // included.
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = qarnedit::rtxt_ParseSource(source);
    if (!parsed) {
        std::fprintf(stderr, "%s: %s\n", argv[1], parsed.error().text.c_str());
        return 1;
    }
    // The writer is reached only after a successful parse, so a parse error leaves argv[2]
    // untouched.
    auto bytes = qarnedit::rtxt_Write(*parsed);
    auto written = platform::writeFileAtomic(argv[2], bytes);
    if (!written) {
        std::fprintf(stderr, "%s: %s\n", argv[2], written.error().text.c_str());
        return 1;
    }
    return 0;
}
