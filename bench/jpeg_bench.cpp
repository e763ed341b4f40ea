// Decoding 2048 x 2048 colour maps, 4:2:0 and 4:4:4: our decoder against libjpeg-turbo, both with
// the accurate integer DCT and plain upsampling into 4-byte pixels. The pictures are made by
// ImageMagick and cjpeg; both decoders' pixels (ours with and without the vector kernels) are
// compared before anything is timed, and each iteration decodes with both, in turns.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "qarnedit/engine/Jpeg.h"
#include "qarnedit/engine/JpegSimd.h"

namespace {

constexpr int kSide = 2048;
using Clock = std::chrono::steady_clock;

struct Picture {
    const char* name;
    const char* sampling;  // cjpeg's -sample
    std::vector<uint8_t> file;
};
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

// Each iteration decodes the picture with both decoders, which goes first swapped every time.
// The time reported is ours; both are summed as elapsed time and as this thread's processor time
// (which other programs on a busy machine disturb less).
struct Totals {
    double ours = 0, theirs = 0, oursCpu = 0, theirsCpu = 0;
};
std::map<std::string, Totals> gTotals;

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs `decode` and adds its elapsed and processor time; the elapsed time, or -1 on failure.
template <typename Fn>
double timed(Fn decode, double& elapsed, double& cpu) {
    const auto t0 = Clock::now();
    const double c0 = threadSeconds();
    const bool ok = decode();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    cpu += threadSeconds() - c0;
    elapsed += s;
    return ok ? s : -1.0;
}

void BM_Decode(benchmark::State& state) {
    const Picture& p = gPictures[static_cast<size_t>(state.range(0))];
    state.SetLabel(p.name);
    std::vector<uint8_t> pixels(size_t{kSide} * kSide * 4);
    Totals& t = gTotals[p.name];
    const auto ours = [&] {
        const int ok = qarnedit::jpeg_Decode(p.file, kSide, kSide, pixels);
        benchmark::DoNotOptimize(pixels.data());
        return ok == 1;
    };
    const auto theirs = [&] {
        const bool ok = decodeLibjpeg(p.file, pixels);
        benchmark::DoNotOptimize(pixels.data());
        return ok;
    };
    int turn = 0;
    for (auto _ : state) {
        double s = 0;
        if (turn++ % 2 == 0) {
            s = timed(ours, t.ours, t.oursCpu);
            timed(theirs, t.theirs, t.theirsCpu);
        } else {
            timed(theirs, t.theirs, t.theirsCpu);
            s = timed(ours, t.ours, t.oursCpu);
        }
        if (s < 0) {
            state.SkipWithError("failed");
            break;
        }
        state.SetIterationTime(s);
    }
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
        qarnedit::jpegsimd::setEnabled(false);
        const int scalarOk = qarnedit::jpeg_Decode(p.file, kSide, kSide, scalar);
        qarnedit::jpegsimd::setEnabled(vector);
        if (!qarnedit::jpeg_Decode(p.file, kSide, kSide, ours) || !scalarOk ||
            !decodeLibjpeg(p.file, theirs)) {
            std::fprintf(stderr, "decoding failed\n");
            return 1;
        }
        for (size_t i = 0; i < ours.size(); ++i) {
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
    for (const auto& [name, t] : gTotals) {
        std::printf(
            "%s: ratio (libjpeg-turbo time / our time) %.2f by processor time, %.2f by elapsed "
            "time (target >= 0.7)\n",
            name.c_str(), t.theirsCpu / t.oursCpu, t.theirs / t.ours);
    }
    benchmark::Shutdown();
    return 0;
}
