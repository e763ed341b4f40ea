// Decoding 2048 x 2048 colour maps, 4:2:0 and 4:4:4: our decoder against libjpeg-turbo, both with
// the accurate integer DCT and plain upsampling into 4-byte pixels. The pictures are made by
// ImageMagick and cjpeg; both decoders' pixels (ours with and without the vector kernels) are
// compared before anything is timed. libjpeg-turbo is fed as its own TurboJPEG front end feeds
// it, the whole picture's rows in each call, so it may write as many rows at once as suits it.
// The two take turns (bench/Turns.h); the ratios are of median times.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/Turns.h"
#include "qarnedit/engine/Jpeg.h"
#include "qarnedit/engine/JpegSimd.h"

namespace {

// Both test pictures are this many pixels on a side, so every pixel buffer is kSide * kSide * 4
// bytes, 16 MiB.
constexpr int kSide = 2048;

struct Picture {
    const char* name;
    const char* sampling;  // cjpeg's -sample
    std::vector<uint8_t> file;
};
// Indexed by the benchmark's range argument, so DenseRange(0, 1) below runs one benchmark per
// picture. main fills file before any benchmark runs.
std::vector<Picture> gPictures = {{"4:2:0", "2x2", {}}, {"4:4:4", "1x1", {}}};

std::vector<uint8_t> makePicture(const char* sampling) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("qarn_jpeg_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string ppm = (dir / "plasma.ppm").string();
    const std::string cmd = "convert -size 2048x2048 -seed 11 plasma:fractal -blur 0x1 -depth 8 '" +
                            ppm + "' && cjpeg -quality 85 -sample " + sampling + " '" + ppm + "'";
    std::vector<uint8_t> out;
    if (FILE* pipe = popen(cmd.c_str(), "r")) {
        uint8_t chunk[65536];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            out.insert(out.end(), chunk, chunk + n);
        // A nonzero exit clears what was read, and main treats the empty file as a failure.
        if (pclose(pipe) != 0) out.clear();
    }
    std::filesystem::remove_all(dir);
    return out;
}

bool decodeLibjpeg(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    // These settings take effect only between jpeg_read_header and jpeg_start_decompress, which is
    // why they sit here.
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t{cinfo.output_width} * 4;
    // A buffer too small for the picture skips the decode but still destroys the decompressor, and
    // the call returns false.
    const bool fits = stride * cinfo.output_height <= pixels.size();
    if (fits) {
        std::vector<JSAMPROW> rows(cinfo.output_height);
        for (size_t y = 0; y < rows.size(); ++y) rows[y] = pixels.data() + y * stride;
        while (cinfo.output_scanline < cinfo.output_height) {
            // output_scanline marks where the next call starts, and each call is offered every row
            // still left.
            jpeg_read_scanlines(&cinfo, rows.data() + cinfo.output_scanline,
                                cinfo.output_height - cinfo.output_scanline);
        }
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    return fits;
}

std::map<std::string, std::vector<turns::Side>> gSides;  // by picture

void BM_Decode(benchmark::State& state) {
    const Picture& p = gPictures[static_cast<size_t>(state.range(0))];
    state.SetLabel(p.name);
    std::vector<uint8_t> pixels(size_t{kSide} * kSide * 4);
    // Stored under the picture's name so main can compute the ratios after every benchmark has
    // run; ours is side 0 and libjpeg-turbo side 1.
    std::vector<turns::Side>& sides = gSides[p.name];
    sides = {{"ours",
              turns::timed([&] {
                  const int ok = qarnedit::jpeg_Decode(p.file, kSide, kSide, pixels);
                  benchmark::DoNotOptimize(pixels.data());
                  return ok == 1;
              }),
              {}},
             {"libjpeg-turbo",
              turns::timed([&] {
                  const bool ok = decodeLibjpeg(p.file, pixels);
                  benchmark::DoNotOptimize(pixels.data());
                  return ok;
              }),
              {}}};
    turns::take(state, sides);
    // Items are pixels: 2048 * 2048 = 4,194,304 per iteration.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_Decode)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::printf("vector kernels: %s\n", qarnedit::jpegsimd::enabled() ? "yes" : "no");
    for (auto& p : gPictures) {
        p.file = makePicture(p.sampling);
        if (p.file.empty()) {
            std::fprintf(stderr, "could not make the test picture (convert, cjpeg)\n");
            return 1;
        }
        std::vector<uint8_t> ours(size_t{kSide} * kSide * 4), scalar(ours.size()),
            theirs(ours.size());
        // libjpeg leaves the fourth byte as 255; ours writes 0. Compare colour bytes only.
        const bool vector = qarnedit::jpegsimd::enabled();
        // The scalar decode runs with the vector kernels off, and the setting is restored before
        // the other decode. The check therefore covers both paths whatever the default was.
        qarnedit::jpegsimd::setEnabled(false);
        const int scalarOk = qarnedit::jpeg_Decode(p.file, kSide, kSide, scalar);
        qarnedit::jpegsimd::setEnabled(vector);
        if (!qarnedit::jpeg_Decode(p.file, kSide, kSide, ours) || !scalarOk ||
            !decodeLibjpeg(p.file, theirs)) {
            std::fprintf(stderr, "decoding failed\n");
            return 1;
        }
        for (size_t i = 0; i < ours.size(); ++i) {
            // Bytes with i % 4 == 3 are each pixel's fourth byte, which the decoders fill
            // differently. Byte 7 is skipped, for example, while byte 8 is the first colour byte
            // of pixel 2, counting from 0.
            if (i % 4 != 3 && (ours[i] != theirs[i] || scalar[i] != theirs[i])) {
                std::fprintf(stderr, "%s: pixels differ from libjpeg at byte %zu\n", p.name, i);
                return 1;
            }
        }
        std::printf("picture: %dx%d %s, %zu bytes; pixels equal libjpeg's\n", kSide, kSide, p.name,
                    p.file.size());
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [name, sides] : gSides) {
        const auto ratio = [&](bool threadTime) {
            // sides[1] over sides[0] is libjpeg-turbo's median over ours: 20 ms against our 25 ms
            // gives 0.80, which meets the 0.7 target. Above 1, ours is faster.
            return turns::medianSeconds(sides[1], threadTime) /
                   turns::medianSeconds(sides[0], threadTime);
        };
        std::printf(
            "%s: ratio of medians (libjpeg-turbo time / our time) %.2f by processor time, %.2f by "
            "elapsed time (target >= 0.7)\n",
            name.c_str(), ratio(true), ratio(false));
    }
    benchmark::Shutdown();
    return 0;
}
