#pragma once
// Baseline JPEG (sequential Huffman, 8-bit samples, JFIF colour space) for terrain colour maps.
// Works on a file already in memory; writes {blue, green, red, 0} pixels into the caller's
// buffer and allocates nothing.

#include <cstdint>
#include <span>

namespace qarnedit {

// Why a decode failed.
enum class JpegError {
    None,
    Truncated,       // the data ended before the picture was complete
    NotJfif,         // an APP0 segment that is not JFIF version 1
    BadTable,        // a quantisation or Huffman table that is malformed or missing
    BadFrame,        // frame header: zero size, component count, sampling factors
    NotBaseline,     // progressive, lossless, arithmetic-coded or not 8-bit
    BadScan,         // a scan before the frame, or whose components do not match the frame
    SizeMismatch,    // the frame's size is not the one asked for
    BadData,         // a coefficient beyond the block or an unexpected marker in the data
    BufferTooSmall,  // the pixel buffer cannot hold width x height pixels
};

// Short English description of an error, for logs and test messages.
const char* jpeg_ErrorText(JpegError error);

// 1 with the picture's size when the data holds a JFIF picture with a baseline frame header,
// else 0 with width and height 0.
int jpeg_Probe(std::span<const uint8_t> file, int& width, int& height);

// Decodes the whole picture into `pixels` (width * height * 4 bytes, rows from the top).
// 1 when every pixel was decoded; 0 otherwise, with the reason in `error` when given. The buffer
// may be partly written after a failure.
int jpeg_Decode(std::span<const uint8_t> file, int width, int height, std::span<uint8_t> pixels,
                JpegError* error = nullptr);

}  // namespace qarnedit
