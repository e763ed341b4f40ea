/*
 * Helpers for the picture tests. They make per-test scratch folders, run command-line tools and
 * capture their standard output, read and write whole files as bytes, and decode JPEGs with
 * libjpeg into the engine's pixel layout. The ImageMagick helpers build shell commands on top of
 * runTool and report failures through gtest expectations, so the test carries on.
 */
#include "qarnedit/engine/tests/ImageTools.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/Paths.h"

namespace qarnedit::test {

// Must be called inside a running test. The folder is named suite.test, with '/' replaced so that
// parameterised test names stay a single path component.
std::filesystem::path scratchFolder() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    // One private folder for the whole test program, removed when it ends.
    static platform::RunTempFolder root("qarn-image-tests");
    // Removing and recreating the folder leaves it empty even if a test has already run in this
    // program.
    const auto folder = root.path() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Reads the command's standard output in 64 KiB chunks until the end. ok is true only when pclose
// reports exit status 0, so output can be present while ok is false. If popen fails, the result is
// empty and not ok.
ToolOutput runTool(const std::string& command) {
    ToolOutput result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        result.out.insert(result.out.end(), chunk, chunk + n);
    result.ok = pclose(pipe) == 0;
    return result;
}

Bytes readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes magickSamples(const std::filesystem::path& file, const std::string& format) {
    // "-depth 8" with "format:-" writes raw 8-bit samples with no header to standard output.
    const auto r = runTool("convert '" + file.string() + "' -depth 8 " + format + ":-");
    EXPECT_TRUE(r.ok) << "convert could not read " << file;
    return r.out;
}

std::filesystem::path makePpm(const std::filesystem::path& folder, int width, int height) {
    const auto file =
        folder / ("plasma" + std::to_string(width) + "x" + std::to_string(height) + ".ppm");
    // The fixed seed makes plasma:fractal draw the same picture every time for a given size.
    const auto r = runTool("convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                           " -seed 11 plasma:fractal -depth 8 '" + file.string() + "'");
    EXPECT_TRUE(r.ok) << "convert could not make " << file;
    return file;
}

namespace {

// pub must come first, because libjpeg hands back a pointer to it and onError casts that pointer
// to the whole struct to reach jump.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void onError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Drops libjpeg's warning and trace messages.
void silent(j_common_ptr, int) {}

}  // namespace

Bytes libjpegDecode(const Bytes& file, int& width, int& height) {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = silent;
    // Everything with a destructor lives before setjmp, so the jump back skips none.
    Bytes out;
    std::vector<uint8_t> row;
    width = height = 0;
    // A libjpeg error arrives here through longjmp. The decoder is destroyed and an empty result
    // is returned.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        out.clear();
        return out;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Set after the header is read and before decompression starts; these are the accurate integer
    // DCT and replicating upsampling that the comparison relies on.
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    width = static_cast<int>(cinfo.output_width);
    height = static_cast<int>(cinfo.output_height);
    const int channels = cinfo.output_components;
    row.resize(static_cast<size_t>(width) * channels);
    out.reserve(static_cast<size_t>(width) * height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        for (int x = 0; x < width; ++x) {
            const uint8_t* s = &row[static_cast<size_t>(x) * channels];
            // Grey output has one channel, which is copied to red, green and blue. Each pixel is
            // stored as four bytes: blue, green, red, 0.
            const uint8_t r = s[0], g = channels == 3 ? s[1] : s[0],
                          b = channels == 3 ? s[2] : s[0];
            out.insert(out.end(), {b, g, r, 0});
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

}  // namespace qarnedit::test
