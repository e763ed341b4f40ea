// The heads of replies from any server, line by line as the transfer hands them over: the head
// kept never holds more than arrived, and a server never makes it grow without end.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view wire(reinterpret_cast<const char*>(data), size);
    platform::ReplyHead head;
    size_t kept = 0;
    for (size_t at = 0; at < wire.size();) {
        size_t end = wire.find('\n', at);
        end = end == std::string_view::npos ? wire.size() : end + 1;
        if (!head.line(wire.substr(at, end - at))) break;
        at = end;
    }
    for (const auto& [name, value] : head.headers()) kept += name.size() + value.size();
    if (kept + head.reason().size() > wire.size()) __builtin_trap();
    return 0;
}
