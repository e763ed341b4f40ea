#pragma once
// Decoder for the Reducing method of PKWARE's ZIP application note (methods 2 to 5,
// compression factors 1 to 4): follower sets, a probabilistic stage and an expanding stage
// with the repeat marker 144.

#include <cstdint>
#include <vector>

#include "questral/archives/Streams.h"

namespace questral::archives {

// `Data` holds the compressed bytes and receives the `OutSize` + 1 decoded ones; `Method` is
// the ZIP method number 2 to 5. Returns 0. Throws DecodeError, leaving `Data` as it came in,
// when the input ends before the declared size is produced, a copy runs past that size or
// reaches before the start, or the method is not a Reduce method. A declared size of 0
// (`OutSize` -1) gives an empty array without reading anything.
int16_t Unreduce(std::vector<uint8_t>& Data, int16_t Method, int32_t OutSize);

// The same, streamed: reads through `read` and hands the `size` decoded bytes to `write` in
// pieces, in the same memory whatever the size. Throws DecodeError as Unreduce does; the pieces
// handed on before that are then of no use.
void unreduceStream(const StreamReader& read, const StreamWriter& write, uint64_t size,
                    int16_t Method);

}  // namespace questral::archives
