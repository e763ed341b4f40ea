#pragma once
// Base64 as the map center expects it: the RFC 4648 alphabet, no "=" padding, no line breaks.
// One remaining byte gives two characters, two give three.

#include <string>
#include <string_view>

namespace questral::exchange {

// Number of characters of the Base64 form of `n` bytes.
constexpr size_t Base64Length(size_t n) { return n / 3 * 4 + (n % 3 ? n % 3 + 1 : 0); }

// Writes the Base64 form of `data` at `out`, which has room for Base64Length(data.size()).
void EncodeBase64Into(std::string_view data, char* out);
// The same without vector instructions, as machines without them run it (tests run both).
void EncodeBase64IntoPortable(std::string_view data, char* out);

// Appends the Base64 form of `data` to `out`, growing it at most once.
void AppendBase64(std::string& out, std::string_view data);

// The Base64 form of `data`, built in one buffer of the exact size.
std::string EncodeBase64(std::string_view data);

// Replaces `data` by its Base64 form.
void Base64EncodeBytes(std::string& data);

}  // namespace questral::exchange
