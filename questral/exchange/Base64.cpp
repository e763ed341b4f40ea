#include "Base64.h"

namespace questral::exchange {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

void EncodeBase64Into(std::string_view data, char* o) {
    const size_t n = data.size();
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    size_t i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = kAlphabet[v & 63];
    }
    if (n - i == 1) {
        o[0] = kAlphabet[in[i] >> 2];
        o[1] = kAlphabet[(in[i] & 3) << 4];
    } else if (n - i == 2) {
        const unsigned v = unsigned(in[i]) << 8 | in[i + 1];
        o[0] = kAlphabet[v >> 10];
        o[1] = kAlphabet[(v >> 4) & 63];
        o[2] = kAlphabet[(v & 15) << 2];
    }
}

std::string EncodeBase64(std::string_view data) {
    std::string out(Base64Length(data.size()), '\0');
    EncodeBase64Into(data, out.data());
    return out;
}

void Base64EncodeBytes(std::string& data) { data = EncodeBase64(data); }

}  // namespace questral::exchange
