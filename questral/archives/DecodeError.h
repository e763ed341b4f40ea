#pragma once
// Malformed or truncated compressed data, inside the decoders: they stop at once and throw
// this from deep in their loops, and their public functions turn it into a status or error
// value. An index-out-of-range failure by nature, hence the base.

#include <stdexcept>

namespace questral::archives {

class DecodeError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

}  // namespace questral::archives
