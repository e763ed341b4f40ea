// Deflate streams from ZIP entries.
#include "fuzz/inflate_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzInflate(data, size, false);
}
