#pragma once
// Decoder for the Reducing method of PKWARE's ZIP application note (methods 2 to 5,
// compression factors 1 to 4): follower sets, a probabilistic stage and an expanding stage
// with the repeat marker 144.

#include <cstdint>
#include <vector>

namespace questral::archives {

// `Data` holds the compressed bytes and receives the `OutSize` + 1 decoded ones; `Method` is
// the ZIP method number 2 to 5. Returns 0. Throws DecodeError, leaving `Data` as it came in,
// when the input ends before the declared size is produced, a copy runs past that size or
// reaches before the start, or the method is not a Reduce method. A declared size of 0
// (`OutSize` -1) gives an empty array without reading anything.
int16_t Unreduce(std::vector<uint8_t>& Data, int16_t Method, int32_t OutSize);

}  // namespace questral::archives
