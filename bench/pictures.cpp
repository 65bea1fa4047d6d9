// Picture decoding speed: a 1024 x 768 JPEG through the project's loader (JPEGImage, as
// File::get_image makes it) with the floating-point and the fast integer DCT, side by side
// with libjpeg-turbo's own djpeg on the same file, and a 1024 x 768 24-bit BMP in MB/s.
//
// The loader decodes straight into the front end's layout, so it may cost at most
// LOADER_BOUND times libjpeg alone decoding the same picture in this process; the program
// exits with 1 when it costs more.
//
// Then the decoding work a JPEG's headers estimate (jpeg_decoding_work),
// read for 2048 x 2048 pictures of every coding a magazine can hold (baseline,
// progressive, arithmetic, both, and flat pictures of 16 scans as a hostile data file has
// them), beside libjpeg's own decoding of the same bytes: the work libjpeg gets through in
// a second of each kind. The weights are right when
// those rates agree within a few times, and the hostile kinds are not faster than the rest.
// Beside them, the loader's first decode of each picture, which also takes fresh memory for
// its pixels.
//
// Run by hand: build/<x>/bench/bench_pictures [runs]. djpeg (package libjpeg-turbo-progs)
// must be on the PATH for the comparison.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Bmp.h"
#include "File.h"
#include "Jpeg.h"
#include "MagazineConfig.h"
#include "QuietSystem.h"
#include "System.h"

namespace {

constexpr uint32_t WIDTH = 1024;
constexpr uint32_t HEIGHT = 768;
constexpr double LOADER_BOUND = 1.05;

// A front end that takes every picture and does nothing else.
class NullSystem : public QuietSystem {
public:
    ImageHandle create_image(int, int, const void* pixels, const void*) override {
        // Touch the pixels the way a front end's copy would start.
        sink += static_cast<const uint8_t*>(pixels)[0];
        return this;
    }
    bool begin_display() override { return true; }

    unsigned sink = 0;
};

// A photograph-like test picture: smooth gradients with some fine texture; without grain
// it is flat, as hostile pictures that cost their scans rather than their bytes are.
std::vector<uint8_t> test_rgb(uint32_t width = WIDTH, uint32_t height = HEIGHT, bool grained = true) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int grain = grained ? int((noise >> 16) & 31) - 16 : 0;
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            p[0] = uint8_t(std::clamp(int(x * 255 / width) + grain, 0, 255));
            p[1] = uint8_t(std::clamp(int(y * 255 / height) + grain, 0, 255));
            p[2] = uint8_t(std::clamp(int(((x / 64 + y / 64) % 2) * 160 + 40) + grain, 0, 255));
        }
    return rgb;
}

// How compress codes a picture.
enum class Coding { BASELINE, PROGRESSIVE, ARITHMETIC, ARITHMETIC_PROGRESSIVE, HUFFMAN_SCANS, ARITHMETIC_SCANS };

// 16 scans, most of them refinements of the luminance: the most passes a picture of 4096 x
// 4096 may take.
const jpeg_scan_info many_scans[] = {
    {3, {0, 1, 2, 0}, 0, 0, 0, 2},  {3, {0, 1, 2, 0}, 0, 0, 2, 1},  {3, {0, 1, 2, 0}, 0, 0, 1, 0},
    {1, {0, 0, 0, 0}, 1, 63, 0, 10}, {1, {0, 0, 0, 0}, 1, 63, 10, 9}, {1, {0, 0, 0, 0}, 1, 63, 9, 8},
    {1, {0, 0, 0, 0}, 1, 63, 8, 7}, {1, {0, 0, 0, 0}, 1, 63, 7, 6},   {1, {0, 0, 0, 0}, 1, 63, 6, 5},
    {1, {0, 0, 0, 0}, 1, 63, 5, 4}, {1, {0, 0, 0, 0}, 1, 63, 4, 3},   {1, {0, 0, 0, 0}, 1, 63, 3, 2},
    {1, {0, 0, 0, 0}, 1, 63, 2, 1}, {1, {0, 0, 0, 0}, 1, 63, 1, 0},   {1, {1, 0, 0, 0}, 1, 63, 0, 0},
    {1, {2, 0, 0, 0}, 1, 63, 0, 0},
};

std::string compress(const std::vector<uint8_t>& rgb, uint32_t width = WIDTH, uint32_t height = HEIGHT,
                     Coding coding = Coding::BASELINE) {
    jpeg_compress_struct compressor;
    jpeg_error_mgr errors;
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compressor, &out, &size);
    compressor.image_width = width;
    compressor.image_height = height;
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, 90, TRUE);
    if (coding == Coding::PROGRESSIVE || coding == Coding::ARITHMETIC_PROGRESSIVE) jpeg_simple_progression(&compressor);
    if (coding == Coding::HUFFMAN_SCANS || coding == Coding::ARITHMETIC_SCANS) {
        compressor.scan_info = many_scans;
        compressor.num_scans = int(sizeof many_scans / sizeof many_scans[0]);
    }
    compressor.arith_code = coding == Coding::ARITHMETIC || coding == Coding::ARITHMETIC_PROGRESSIVE ||
                            coding == Coding::ARITHMETIC_SCANS;
    jpeg_start_compress(&compressor, TRUE);
    while (compressor.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPLE*>(&rgb[size_t(compressor.next_scanline) * width * 3]);
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    std::string bytes(reinterpret_cast<char*>(out), size);
    std::free(out);
    return bytes;
}

std::string compress_size(uint32_t width, uint32_t height) {
    return compress(std::vector<uint8_t>(size_t(width) * height * 3, 0x80), width, height);
}

std::string bmp_of(const std::vector<uint8_t>& rgb) {
    const uint32_t row = (WIDTH * 3 + 3) / 4 * 4;
    std::string bmp(54 + size_t(row) * HEIGHT, '\0');
    auto put = [&](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, uint32_t(bmp.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, WIDTH, 4);
    put(22, HEIGHT, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (uint32_t y = 0; y < HEIGHT; ++y)
        for (uint32_t x = 0; x < WIDTH; ++x) {
            const uint8_t* p = &rgb[(size_t(HEIGHT - 1 - y) * WIDTH + x) * 3];
            char* out = &bmp[54 + size_t(y) * row + x * 3];
            out[0] = char(p[2]);
            out[1] = char(p[1]);
            out[2] = char(p[0]);
        }
    return bmp;
}

using Clock = std::chrono::steady_clock;

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

template <typename Fn>
double median_ms(int runs, Fn fn) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        fn();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return median(times);
}

// Medians of two jobs timed in alternation, so that a busy machine slows both alike, and
// the median of the ratios of each pair: the steadiest comparison while other work comes
// and goes. Each job runs once before, and the first job's time then is kept apart: the
// loader's first decode of a size takes fresh pages for the picture's pixels from the
// system (about 40 ms for 16 MiB on a virtual machine), which libjpeg alone, writing one
// row, never does; left in, two cold runs of three made the median of a baseline picture
// three times libjpeg's.
struct Paired {
    double first;
    double second;
    double ratio;
    double cold; // the first job's first run
};

template <typename A, typename B>
Paired paired_median_ms(int runs, A a, B b) {
    std::vector<double> first, second, ratios;
    const auto cold_start = Clock::now();
    a();
    const double cold = std::chrono::duration<double, std::milli>(Clock::now() - cold_start).count();
    b();
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        a();
        first.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        start = Clock::now();
        b();
        second.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        ratios.push_back(first.back() / second.back());
    }
    return {median(first), median(second), median(ratios), cold};
}

// One member decoded as File::get_image does it: a fresh copy of the bytes, taken over
// and freed by the picture.
template <typename Picture>
bool decode_member(File* member, const std::string& bytes) {
    // Each decode is a screen of its own: the pictures' total never refuses it.
    HeldTotal_new_screen(&pictures_total);
    char* data = new char[bytes.size() + 2];
    std::memcpy(data, bytes.data(), bytes.size());
    Picture picture(member, data, uint32_t(bytes.size()));
    return !picture.failed;
}

// What djpeg does short of writing its output: libjpeg alone, decoding to RGB rows in
// one row buffer. The floor the loader is measured against without process start-up.
void libjpeg_alone(const std::string& jpeg, bool fast) {
    jpeg_decompress_struct decompressor;
    jpeg_error_mgr errors;
    decompressor.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompressor);
    jpeg_mem_src(&decompressor, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    jpeg_read_header(&decompressor, TRUE);
    decompressor.out_color_space = JCS_RGB;
    decompressor.dct_method = fast ? JDCT_IFAST : JDCT_FLOAT;
    jpeg_start_decompress(&decompressor);
    std::vector<JSAMPLE> row(size_t(decompressor.output_width) * 3);
    while (decompressor.output_scanline < decompressor.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&decompressor, rows, 1);
    }
    jpeg_finish_decompress(&decompressor);
    jpeg_destroy_decompress(&decompressor);
}

// One djpeg run, started directly (no shell) and waited for; false when it cannot run.
bool run_djpeg(const char* method, const std::string& path) {
    const char* argv[] = {"djpeg", "-dct", method, "-outfile", "/dev/null", path.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double djpeg_ms(int runs, const char* method, const std::string& path) {
    if (!run_djpeg(method, path)) return -1;
    return median_ms(runs, [&] { run_djpeg(method, path); });
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
    NullSystem system;
    the_system = &system;
    the_parameters.row_align = 1;
    the_parameters.bytes_per_pixel = 4;
    the_parameters.bgr = 1;

    const std::vector<uint8_t> rgb = test_rgb();
    const std::string jpeg = compress(rgb);
    const std::string bmp = bmp_of(rgb);
    char path[] = "/tmp/lumivane_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, jpeg.data(), jpeg.size()) != ssize_t(jpeg.size())) {
        std::fprintf(stderr, "cannot write the test picture\n");
        return 1;
    }
    close(fd);

    char* jpeg_name = new char[9];
    std::memcpy(jpeg_name, "bench.jpg", 9);
    File jpeg_member(jpeg_name, FILE_JPEG);
    char* bmp_name = new char[9];
    std::memcpy(bmp_name, "bench.bmp", 9);
    File bmp_member(bmp_name, FILE_BMP);

    // djpeg pays for starting a process on every run; an 8 x 8 picture measures that cost.
    const std::string tiny = compress_size(8, 8);
    char tiny_path[] = "/tmp/lumivane_bench_XXXXXX";
    const int tiny_fd = mkstemp(tiny_path);
    if (tiny_fd < 0 || write(tiny_fd, tiny.data(), tiny.size()) != ssize_t(tiny.size())) {
        std::fprintf(stderr, "cannot write the test picture\n");
        return 1;
    }
    close(tiny_fd);

    std::printf("%u x %u JPEG, %zu bytes; median of %d runs\n", WIDTH, HEIGHT, jpeg.size(), runs);
    std::printf("%-6s %10s %10s %12s %10s %10s %14s\n", "DCT", "loader ms", "djpeg ms", "djpeg start",
                "djpeg net", "libjpeg ms", "loader/libjpeg");
    double worst = 0;
    for (int fast = 0; fast <= 1; ++fast) {
        const char* method = fast ? "fast" : "float";
        the_parameters.fast_dct = fast;
        if (!decode_member<JPEGImage>(&jpeg_member, jpeg)) {
            std::fprintf(stderr, "the loader failed\n");
            return 1;
        }
        const auto [ours, floor, ratio, cold] = paired_median_ms(
            runs, [&] { decode_member<JPEGImage>(&jpeg_member, jpeg); },
            [&] { libjpeg_alone(jpeg, fast != 0); });
        (void)cold;
        worst = std::max(worst, ratio);
        const double theirs = djpeg_ms(runs, method, path);
        const double start = djpeg_ms(runs, method, tiny_path);
        if (theirs < 0 || start < 0)
            std::printf("%-6s %10.2f %10s %12s %10s %10.2f %14.2f\n", method, ours, "-", "-", "-", floor,
                        ratio);
        else
            std::printf("%-6s %10.2f %10.2f %12.2f %10.2f %10.2f %14.2f\n", method, ours, theirs, start,
                        theirs - start, floor, ratio);
    }
    std::remove(tiny_path);
    std::remove(path);
    const bool within = worst <= LOADER_BOUND;
    std::printf("loader %s %.2fx libjpeg alone (worst %.2fx)\n", within ? "within" : "OVER", LOADER_BOUND,
                worst);

    // The decoding work against libjpeg's own decoding of the same pictures.
    const uint32_t side = 2048;
    const std::vector<uint8_t> photo = test_rgb(side, side);
    const std::vector<uint8_t> flat = test_rgb(side, side, false);
    const struct {
        const char* name;
        const std::vector<uint8_t>& rgb;
        Coding coding;
    } kinds[] = {
        {"baseline", photo, Coding::BASELINE},
        {"progressive", photo, Coding::PROGRESSIVE},
        {"arithmetic", photo, Coding::ARITHMETIC},
        {"arith. progressive", photo, Coding::ARITHMETIC_PROGRESSIVE},
        {"flat, 16 scans", flat, Coding::HUFFMAN_SCANS},
        {"flat, arith. 16 scans", flat, Coding::ARITHMETIC_SCANS},
    };
    const int work_runs = std::max(3, runs / 5);
    std::printf("\n%u x %u JPEGs: decoding work (pixels of a plain picture) against libjpeg; median of %d runs\n",
                side, side, work_runs);
    std::printf("%-22s %9s %10s %11s %10s %9s %14s %13s\n", "coding", "bytes", "work", "libjpeg ms",
                "loader ms", "first ms", "work/s libjpeg", "work/s loader");
    the_parameters.fast_dct = 0;
    double slowest = 1e30, fastest = 0;
    for (const auto& kind : kinds) {
        const std::string bytes = compress(kind.rgb, side, side, kind.coding);
        const uint64_t work = jpeg_decoding_work(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
        const auto [ours, alone, ratio, cold] = paired_median_ms(
            work_runs, [&] { decode_member<JPEGImage>(&jpeg_member, bytes); }, [&] { libjpeg_alone(bytes, false); });
        (void)ratio;
        const double rate = double(work) / (ours / 1e3);
        slowest = std::min(slowest, rate);
        fastest = std::max(fastest, rate);
        std::printf("%-22s %9zu %10llu %11.1f %10.1f %9.1f %13.0fM %12.0fM\n", kind.name, bytes.size(),
                    static_cast<unsigned long long>(work), alone, ours, cold, double(work) / (alone / 1e3) / 1e6,
                    rate / 1e6);
    }
    std::printf("the loader's work/s spread %.2fx here\n", fastest / slowest);

    const double bmp_ms = median_ms(runs, [&] { decode_member<BMPImage>(&bmp_member, bmp); });
    std::printf("%u x %u 24-bit BMP, %zu bytes: %.2f ms, %.0f MB/s\n", WIDTH, HEIGHT, bmp.size(), bmp_ms,
                double(bmp.size()) / 1e6 / (bmp_ms / 1e3));
    the_system = nullptr;
    if (system.sink == 12345) return 2;
    return within ? 0 : 1;
}
