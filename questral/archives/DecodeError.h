#pragma once
// Malformed or truncated compressed data: the decoders stop at once and throw this, leaving the
// caller's buffer as it came in. An index-out-of-range failure by nature, hence the base.

#include <stdexcept>

namespace questral::archives {

class DecodeError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

}  // namespace questral::archives
