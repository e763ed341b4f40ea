#pragma once
// Decoder for the Reducing method of PKWARE's ZIP application note (methods 2 to 5,
// compression factors 1 to 4): follower sets, a probabilistic stage and an expanding stage
// with the repeat marker 144.

#include <cstdint>
#include <vector>

#include "platform/Result.h"
#include "questral/archives/Streams.h"

namespace questral::archives {

inline constexpr int16_t kUnreduceOk = 0;
// The input ends before the declared size is produced, a copy runs past that size or reaches
// before the start, or the method is not a Reduce method.
inline constexpr int16_t kUnreduceDamaged = -1;

// `Data` holds the compressed bytes and receives the `OutSize` + 1 decoded ones; `Method` is
// the ZIP method number 2 to 5. Returns kUnreduceOk, or kUnreduceDamaged with `Data` left as it
// came in. A declared size of 0 (`OutSize` -1) gives an empty array without reading anything.
int16_t Unreduce(std::vector<uint8_t>& Data, int16_t Method, int32_t OutSize);

// The same, streamed: reads through `read` and hands the `size` decoded bytes to `write` in
// pieces, in the same memory whatever the size. Damaged data gives an error coded
// kUnreduceDamaged that says what is wrong; the pieces handed on before it are then of no use.
// An exception thrown by `read` or `write` ends the decode and passes out.
platform::Result<void> unreduceStream(const StreamReader& read, const StreamWriter& write,
                                      uint64_t size, int16_t Method);

}  // namespace questral::archives
