// Reduce streams from ZIP entries: the first byte picks the method, the next two the declared
// size, the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "questral/archives/Unreduce.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const auto method = static_cast<int16_t>(2 + data[0] % 4);
    const int32_t declared = data[1] | (data[2] << 8);
    std::vector<uint8_t> stream(data + 3, data + size);
    const std::vector<uint8_t> original = stream;
    const int16_t status = questral::archives::Unreduce(stream, method, declared - 1);
    if (status == questral::archives::kUnreduceOk) {
        if (stream.size() != static_cast<size_t>(declared)) __builtin_trap();
    } else if (status != questral::archives::kUnreduceDamaged || stream != original) {
        __builtin_trap();  // damaged data leaves the input as it came
    }
    return 0;
}
