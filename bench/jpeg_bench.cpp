// Decoding a 2048 x 2048 4:2:0 colour map: our decoder against libjpeg-turbo in the same run,
// both with the accurate integer DCT and plain upsampling into 4-byte pixels. The picture is made
// by ImageMagick and cjpeg; both decoders' pixels are compared before anything is timed.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "qarnedit/engine/Jpeg.h"

namespace {

constexpr int kSide = 2048;
std::vector<uint8_t> gFile;

std::vector<uint8_t> makePicture() {
    const auto dir =
        std::filesystem::temp_directory_path() / ("qarn_jpeg_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string ppm = (dir / "plasma.ppm").string();
    const std::string cmd = "convert -size 2048x2048 -seed 11 plasma:fractal -blur 0x1 -depth 8 '" +
                            ppm + "' && cjpeg -quality 85 -sample 2x2 '" + ppm + "'";
    std::vector<uint8_t> out;
    if (FILE* pipe = popen(cmd.c_str(), "r")) {
        uint8_t chunk[65536];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            out.insert(out.end(), chunk, chunk + n);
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
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t{cinfo.output_width} * 4;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

void BM_Ours(benchmark::State& state) {
    std::vector<uint8_t> pixels(size_t{kSide} * kSide * 4);
    for (auto _ : state) {
        if (!qarnedit::jpeg_Decode(gFile, kSide, kSide, pixels)) state.SkipWithError("failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_Libjpeg(benchmark::State& state) {
    std::vector<uint8_t> pixels(size_t{kSide} * kSide * 4);
    for (auto _ : state) {
        decodeLibjpeg(gFile, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libjpeg)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration so the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    gFile = makePicture();
    if (gFile.empty()) {
        std::fprintf(stderr, "could not make the test picture (convert, cjpeg)\n");
        return 1;
    }
    std::vector<uint8_t> ours(size_t{kSide} * kSide * 4), theirs(ours.size());
    // libjpeg leaves the fourth byte as 255; ours writes 0. Compare colour bytes only.
    if (!qarnedit::jpeg_Decode(gFile, kSide, kSide, ours) || !decodeLibjpeg(gFile, theirs)) {
        std::fprintf(stderr, "decoding failed\n");
        return 1;
    }
    for (size_t i = 0; i < ours.size(); ++i) {
        if (i % 4 != 3 && ours[i] != theirs[i]) {
            std::fprintf(stderr, "pixels differ from libjpeg at byte %zu\n", i);
            return 1;
        }
    }
    std::printf("picture: %dx%d 4:2:0, %zu bytes; pixels equal libjpeg's\n", kSide, kSide,
                gFile.size());

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double o = reporter.times["BM_Ours"], l = reporter.times["BM_Libjpeg"];
    if (o > 0 && l > 0) {
        std::printf("ratio (libjpeg-turbo time / our time): %.2f (target >= 0.4)\n", l / o);
    }
    benchmark::Shutdown();
    return 0;
}
