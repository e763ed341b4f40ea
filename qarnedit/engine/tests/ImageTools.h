#pragma once
// Fixtures for the picture tests: Debian tools (ImageMagick, cjpeg) run at test time in a
// private folder, and libjpeg as the reference decoder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qarnedit::test {

using Bytes = std::vector<uint8_t>;

// A fresh folder for the running test.
std::filesystem::path scratchFolder();

// Runs a shell command; its standard output, or nullopt-like empty result with ok = false.
struct ToolOutput {
    bool ok = false;
    Bytes out;
};
ToolOutput runTool(const std::string& command);

Bytes readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const Bytes& bytes);

// ImageMagick's own decoding of a picture file as raw samples ("rgb", "rgba", "gray").
Bytes magickSamples(const std::filesystem::path& file, const std::string& format);

// A deterministic colourful picture as a PPM file (ImageMagick plasma with a fixed seed).
std::filesystem::path makePpm(const std::filesystem::path& folder, int width, int height);

// libjpeg's decoding with the accurate integer DCT and plain (replicating) upsampling:
// {blue, green, red, 0} pixels like ours. Empty when libjpeg refuses the file.
Bytes libjpegDecode(const Bytes& file, int& width, int& height);

}  // namespace qarnedit::test
