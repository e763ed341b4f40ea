#pragma once
// Decoder for raw Deflate (RFC 1951) and Deflate64 streams: whole buffer in, whole buffer out
// (the output buffer of the declared size is the only history matches copy from), or streamed
// through a bounded window, so that an entry of any size decodes in the same memory.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "questral/archives/Streams.h"

namespace questral::archives {

// Statuses of a decode.
inline constexpr int32_t kInflateOk = 0;
// Block type 3, a stored block that does not fit, or a dynamic block whose codes are invalid.
inline constexpr int32_t kInflateStopped = -1;
// A stored block whose NLEN is not the inverse of LEN; decoding went on.
inline constexpr int32_t kInflateBadStoredLength = -2;
// Malformed data that cannot be decoded any further: it runs past the end of the input or of
// the declared size, a match reaches before the start, or a code matches no symbol. Decoding
// ended at once; none of the output is to be used.
inline constexpr int32_t kInflateDamaged = -3;

struct InflateResult {
    int32_t status = kInflateOk;
    size_t produced = 0;     // bytes written to the front of the output, or handed on (0 when
                             // the data is damaged)
    bool badTables = false;  // stopped on a dynamic block whose codes could not be built
    std::string error;       // what is wrong with damaged data; empty for any other status
};

// Decodes `in` into `out`, whose length is the declared uncompressed size. Bytes of `out` past
// `produced` may hold scratch data.
InflateResult inflateInto(std::span<const uint8_t> in, std::span<uint8_t> out, bool deflate64);

// What a streamed decode keeps from one call to the next, so that extracting many small entries
// does not allocate and fault in its buffers once per entry.
struct InflateBuffers {
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
};

// Decodes what `read` gives and hands the output to `write` in pieces of at most a few hundred
// KiB, as it goes; memory use does not depend on the sizes. `limit` is the declared size:
// output past it is damaged data, as with inflateInto. Statuses and errors are those of
// inflateInto for the same stream; after a status other than kInflateOk some of the output may
// have been handed on. An exception thrown by `read` or `write` ends the decode and passes out.
InflateResult inflateStream(const StreamReader& read, const StreamWriter& write, uint64_t limit,
                            bool deflate64, InflateBuffers& buffers);

// Where the processor has the BMI2 shifts, the decoder takes a loop built for them; false makes
// it take the baseline loop, so that tests can check both give the same bytes.
void inflateAllowBmi2(bool allowed);

// The ZIP reader's form. `Data` holds the compressed bytes and receives the decoded ones,
// exactly as many as were produced; `OutSize` is the declared size minus 1 (-1 for an empty
// entry). After a table failure (status -1 with badTables) or on damaged data (status -3)
// `Data` is left as it came in.
int32_t Inflate(std::vector<uint8_t>& Data, int32_t OutSize, bool Deflate64);

}  // namespace questral::archives
