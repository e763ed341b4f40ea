// HTTP replies from any server: read in pieces of every size; the body handed on never exceeds
// what arrived, and a reply is whole at most once it has a head.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/HttpWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t step = 1 + data[0] % 64;
    const std::string_view wire(reinterpret_cast<const char*>(data) + 1, size - 1);
    platform::HttpResponseReader reader(data[0] & 0x80);
    size_t body = 0;
    bool fine = true;
    for (size_t at = 0; fine && at < wire.size(); at += step)
        fine = reader.feed(
            wire.substr(at, step), [] { return true; },
            [&](std::string_view p) {
                body += p.size();
                return true;
            });
    const bool whole = fine && reader.closed();
    if (body > wire.size() || (whole && !reader.headDone())) __builtin_trap();
    return 0;
}
