// Picture decoding speed: a 1024 x 768 JPEG through the project's loader (JPEGImage, as
// File::get_image makes it) with the floating-point and the fast integer DCT, side by side
// with libjpeg-turbo's own djpeg on the same file, and a 1024 x 768 24-bit BMP in MB/s.
//
// The loader decodes straight into the front end's layout, so it may cost at most
// LOADER_BOUND times libjpeg alone decoding the same picture in this process; the program
// exits with 1 when it costs more.
//
// Then 2048 x 2048 pictures of every coding a magazine can hold (baseline, progressive,
// arithmetic, both, and flat pictures of 16 scans as a hostile data file has them) through
// the loader, which takes a picture of several scans an iMCU row at a time in libjpeg's
// buffered-image mode, beside libjpeg's own decoding of the same bytes, and the loader's
// first decode of each, which also takes fresh memory for its pixels.
//
// Last, a page of six real-size photographs (one of 8.3 and five of 14.7 megapixels, 4:2:0,
// baseline and progressive) drawn as thumbnails on the real SDL front end, two such pages
// gone back and forth between: member bytes unpacked, decoded, copied by the front end and
// scaled, beside libjpeg alone decoding the same six, with the page faults of both (each a
// fresh page taken from the system). A visit may cost at most PAGE_BOUND times libjpeg's.
//
// Then a gallery: seventeen photographs (the JPEGs of a folder given, else photograph-like
// ones made here, 1680 x 1050 to 5640 x 3172, one past the pixel cap at its size) drawn
// 180 pixels wide in 800 x 600, from the key to the whole page, each decoded at the scale
// it is drawn, against djpeg -dct int decoding each file at full size in the same run, by
// CPU time: at most GALLERY_BOUND times djpeg's, every picture shown. With ImageMagick's
// convert on the PATH, each thumbnail is compared with convert -resize of its file.
//
// Run by hand: build/<x>/bench/bench_pictures [runs], bench_pictures page [visits] for the
// page alone, or bench_pictures gallery [FOLDER [visits]] for the gallery alone (real
// wallpapers: apt-get download mate-backgrounds and the like, dpkg -x, and a folder of
// their JPEGs). djpeg (package libjpeg-turbo-progs) must be on the PATH for the
// comparison.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <jpeglib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Bmp.h"
#include "File.h"
#include "Jpeg.h"
#include "LinuxPlatform.h"
#include "MagazineConfig.h"
#include "QuietSystem.h"
#include "RarWriter.h"
#include "SDL_Draw.h"
#include "SDL_System.h"
#include "System.h"
#include "containr.h"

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
enum class Coding {
    BASELINE,
    PROGRESSIVE,
    ARITHMETIC,
    ARITHMETIC_PROGRESSIVE,
    HUFFMAN_SCANS,
    ARITHMETIC_SCANS
};

// 16 scans, most of them refinements of the luminance: the most passes a picture of 4096 x
// 4096 may take.
const jpeg_scan_info many_scans[] = {
    {3, {0, 1, 2, 0}, 0, 0, 0, 2},   {3, {0, 1, 2, 0}, 0, 0, 2, 1},   {3, {0, 1, 2, 0}, 0, 0, 1, 0},
    {1, {0, 0, 0, 0}, 1, 63, 0, 10}, {1, {0, 0, 0, 0}, 1, 63, 10, 9}, {1, {0, 0, 0, 0}, 1, 63, 9, 8},
    {1, {0, 0, 0, 0}, 1, 63, 8, 7},  {1, {0, 0, 0, 0}, 1, 63, 7, 6},  {1, {0, 0, 0, 0}, 1, 63, 6, 5},
    {1, {0, 0, 0, 0}, 1, 63, 5, 4},  {1, {0, 0, 0, 0}, 1, 63, 4, 3},  {1, {0, 0, 0, 0}, 1, 63, 3, 2},
    {1, {0, 0, 0, 0}, 1, 63, 2, 1},  {1, {0, 0, 0, 0}, 1, 63, 1, 0},  {1, {1, 0, 0, 0}, 1, 63, 0, 0},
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
    if (coding == Coding::PROGRESSIVE || coding == Coding::ARITHMETIC_PROGRESSIVE)
        jpeg_simple_progression(&compressor);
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

// --- A page of photographs, through the reader's whole path.

// A page of real photographs against libjpeg's own decoding of them: at most this many
// times libjpeg's time.
constexpr double PAGE_BOUND = 1.3;

// A camera's photograph as far as its coding is concerned: broad light and shade, hard
// edges of things, fine texture (foliage, fabric) over part of it, and sensor grain.
// About 0.3 bytes a pixel at quality 90, as real photographs of that size are.
std::vector<uint8_t> photo_rgb(uint32_t width, uint32_t height, uint32_t seed) {
    std::vector<float> across(size_t(width) * 3), down(size_t(height) * 3);
    for (uint32_t x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
            across[x * 3 + c] = std::sin(float(x) * (0.0021f + 0.0007f * c) + float(seed + c));
    for (uint32_t y = 0; y < height; ++y)
        for (int c = 0; c < 3; ++c)
            down[y * 3 + c] = std::cos(float(y) * (0.0017f + 0.0005f * c) + float(seed * 3 + c));
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    uint32_t grain = seed * 2654435761u + 1;
    const uint32_t cell_x = std::max(1u, width / 7), cell_y = std::max(1u, height / 5);
    for (uint32_t y = 0; y < height; ++y) {
        const bool textured = y > height / 2;
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            // Things with edges: every third cell of a coarse grid is lit differently.
            const int thing = ((x / cell_x + y / cell_y + seed) % 3 == 0) ? 35 : 0;
            // Texture in 2 x 2 grains of its own, over the lower half.
            uint32_t hash = ((x >> 1) * 73856093u) ^ ((y >> 1) * 19349663u) ^ seed;
            hash = (hash ^ (hash >> 13)) * 0x5bd1e995u;
            const int texture = textured ? int((hash >> 24) & 63) - 32 : 0;
            grain = grain * 1103515245u + 12345u;
            const int noise = int((grain >> 16) & 7) - 4;
            for (int c = 0; c < 3; ++c) {
                const float light = 60.0f * across[x * 3 + c] * down[y * 3 + c];
                p[c] = uint8_t(std::clamp(110 + int(light) + thing + texture + noise, 0, 255));
            }
        }
    }
    return rgb;
}

// One photograph of the page, as its member holds it.
struct Photo {
    std::string name;
    uint32_t width;
    uint32_t height;
    bool progressive;
    std::string bytes;
};

// The minor page faults of this process so far: each a fresh page taken from the system.
long minor_faults() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

bool write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

// A fresh home and working folder under the system's temporary folder, never the real
// ones, with the data file the writer made in the working folder (its bytes given up);
// empty when no folder could be made.
std::filesystem::path make_bench_root(RarWriter& writer) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "lumivane-bench-XXXXXX").string();
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    if (!mkdtemp(folder.data())) return {};
    const fs::path root = folder.data();
    fs::create_directories(root / "home");
    fs::create_directories(root / "work");
    write_file(root / "home" / ".lumivane2",
               "showConfig=false\nfullscreen=false\neffects=false\nverbose=false\nmusic=false\n"
               "soundEffects=false\nmixingFrequency=44100\nmixOptions=44100\nexternalLink=\nfontPaths=\n");
    write_file(root / "work" / "bench.dat", writer.bytes);
    writer.bytes.clear();
    writer.bytes.shrink_to_fit();
    return root;
}

// Two pages of the same six photographs shown as thumbnails, gone back and forth between,
// from member bytes to the scaled copy drawn, as the reader does: each picture is unpacked
// from the data file, decoded, copied by the front end and scaled into its place, and the
// pictures of the page left give their pixels up as the other page's need the room (the
// two pages do not fit the pictures' total together), so that each visit decodes its six
// anew. Beside it, libjpeg alone decoding the same six (float DCT into RGB rows, as
// djpeg -dct float does and as the reader decodes by default). Exits 1 when a visit takes
// more than PAGE_BOUND times libjpeg's.
bool page_of_photographs(int rounds) {
    namespace fs = std::filesystem;
    std::vector<Photo> photos;
    photos.push_back({"photo0.jpg", 3528, 2352, false, {}});
    for (int i = 1; i <= 5; ++i)
        photos.push_back({"photo" + std::to_string(i) + ".jpg", 4704, 3136, i % 2 == 1, {}});
    RarWriter writer;
    size_t total = 0;
    double pixels = 0;
    for (size_t i = 0; i < photos.size(); ++i) {
        Photo& photo = photos[i];
        photo.bytes = compress(photo_rgb(photo.width, photo.height, uint32_t(i + 1)), photo.width,
                               photo.height, photo.progressive ? Coding::PROGRESSIVE : Coding::BASELINE);
        writer.stored("a/" + photo.name, photo.bytes);
        writer.stored("b/" + photo.name, photo.bytes);
        total += photo.bytes.size();
        pixels += double(photo.width) * photo.height;
    }
    writer.end();

    const fs::path root = make_bench_root(writer);
    if (root.empty()) return false;
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fs::current_path(root / "work");

    char program[] = "bench_pictures";
    char* argv[] = {program, nullptr};
    SDLSystem* system = new SDLSystem(new LinuxPlatform, 1, argv);
    the_system = system;
    const bool opened = system->is_ready() && the_container.open() && system->init_display(1024, 768);
    if (!opened) {
        std::fprintf(stderr, "the page's magazine does not open\n");
        fs::remove_all(root);
        return false;
    }
    the_parameters.row_align = 1;
    the_parameters.bytes_per_pixel = 4;
    the_parameters.bgr = 1;
    the_parameters.fast_dct = 0;

    std::vector<Image*> pages[2];
    for (int page = 0; page < 2; ++page)
        for (const Photo& photo : photos) {
            const std::string name = (page == 0 ? "a/" : "b/") + photo.name;
            File* member = the_container.find_member(name.c_str());
            Image* picture = member != nullptr ? member->picture_for_size() : nullptr;
            if (picture == nullptr) {
                std::fprintf(stderr, "%s gives no picture\n", name.c_str());
                return false;
            }
            pages[page].push_back(picture);
        }

    int visits = 0;
    auto reader_visit = [&] {
        const std::vector<Image*>& pictures = pages[visits++ % 2];
        HeldTotal_new_screen(&pictures_total);
        for (size_t i = 0; i < pictures.size(); ++i) {
            const int thumb_width = 300;
            const int thumb_height = int(uint64_t(thumb_width) * photos[i].height / photos[i].width);
            ImageHandle shown = pictures[i]->drawn_at(thumb_width, uint32_t(thumb_height));
            if (shown == nullptr) {
                std::fprintf(stderr, "%s is not drawn\n", photos[i].name.c_str());
                std::exit(2);
            }
            system->strech(shown, 20 + int(i % 3) * 330, 20 + int(i / 3) * 260, thumb_width, thumb_height);
        }
    };
    auto libjpeg_visit = [&] {
        for (const Photo& photo : photos)
            libjpeg_alone(photo.bytes, false);
    };

    std::printf("\nA page of %zu photographs (%.1f megapixels, %.1f MB, 4:2:0, baseline and progressive) "
                "drawn as thumbnails, each visit decoding them anew; median of %d visits\n",
                photos.size(), pixels / 1e6, double(total) / 1e6, rounds);
    long faults = minor_faults();
    auto start = Clock::now();
    reader_visit();
    const double cold_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const long cold_faults = minor_faults() - faults;
    reader_visit();
    libjpeg_visit();
    std::vector<double> reader_ms, libjpeg_ms, ratios, reader_faults, libjpeg_faults;
    for (int r = 0; r < rounds; ++r) {
        faults = minor_faults();
        start = Clock::now();
        reader_visit();
        reader_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        reader_faults.push_back(double(minor_faults() - faults));
        faults = minor_faults();
        start = Clock::now();
        libjpeg_visit();
        libjpeg_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        libjpeg_faults.push_back(double(minor_faults() - faults));
        ratios.push_back(reader_ms.back() / libjpeg_ms.back());
    }
    const double ratio = median(ratios);
    std::printf("%-34s %10s %14s\n", "", "ms", "page faults");
    std::printf("%-34s %10.0f %14ld\n", "reader, first visit of a page", cold_ms, cold_faults);
    std::printf("%-34s %10.0f %14.0f\n", "reader, a page visited again", median(reader_ms),
                median(reader_faults));
    std::printf("%-34s %10.0f %14.0f\n", "libjpeg alone", median(libjpeg_ms), median(libjpeg_faults));
    const bool within = ratio <= PAGE_BOUND;
    std::printf("reader / libjpeg: %.2f (%s %.2f)\n\n", ratio, within ? "within" : "OVER", PAGE_BOUND);

    for (const std::vector<Image*>& pictures : pages)
        for (Image* picture : pictures)
            Image::release(picture);
    the_system = nullptr;
    delete system;
    fs::remove_all(root);
    return within;
}

// --- A gallery: a page of photographs drawn as thumbnails, against djpeg's full-size decoding.

// The reader's CPU for the whole page may be at most this many times djpeg's (-dct int)
// decoding the same files at full size.
constexpr double GALLERY_BOUND = 0.8;
constexpr int GALLERY_THUMB_WIDTH = 180;

// CPU seconds of this process, or of its children waited for.
double cpu_seconds(int who) {
    rusage usage;
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The resident memory of this process now and at its most, in MB.
void resident_mb(double* now, double* most) {
    *now = *most = 0;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) *now = std::atof(line.c_str() + 6) / 1024;
        if (line.rfind("VmHWM:", 0) == 0) *most = std::atof(line.c_str() + 6) / 1024;
    }
}

// Seventeen photographs as real wallpapers come: 1920 x 1200 to 5640 x 3172 (one past the
// pixel cap at its size), a third of them progressive.
std::vector<Photo> generated_gallery() {
    const struct {
        uint32_t width, height;
        bool progressive;
    } sizes[] = {
        {5640, 3172, true},  {3840, 2160, true},  {3840, 2400, true},  {3840, 2400, false},
        {3840, 2400, false}, {3640, 2400, false}, {3640, 2400, false}, {5120, 2880, true},
        {5120, 2880, true},  {5120, 2880, false}, {5120, 2880, false}, {5120, 2880, false},
        {1680, 1050, false}, {1920, 1200, false}, {1920, 1200, false}, {1920, 1280, false},
        {2560, 1920, false},
    };
    std::vector<Photo> photos;
    uint32_t seed = 7;
    for (const auto& size : sizes) {
        char name[32];
        std::snprintf(name, sizeof name, "p%02zu.jpg", photos.size() + 1);
        Photo photo{name, size.width, size.height, size.progressive, {}};
        photo.bytes = compress(photo_rgb(size.width, size.height, seed++), size.width, size.height,
                               size.progressive ? Coding::PROGRESSIVE : Coding::BASELINE);
        photos.push_back(std::move(photo));
    }
    return photos;
}

// The JPEGs of a folder, in the order of their names.
std::vector<Photo> folder_gallery(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::string extension = entry.path().extension().string();
        for (char& c : extension)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (entry.is_regular_file() && (extension == ".jpg" || extension == ".jpeg"))
            paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<Photo> photos;
    for (const fs::path& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        uint32_t width = 0, height = 0;
        if (jpeg_read_head(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()),
                           uint32_t(bytes.size()), &width, &height) != JPEG_HEAD_FRAME)
            continue;
        char name[32];
        std::snprintf(name, sizeof name, "p%02zu.jpg", photos.size() + 1);
        photos.push_back({name, width, height, false, std::move(bytes)});
    }
    return photos;
}

// A P6 PPM as ImageMagick writes it: its size and RGB bytes; false when it is none.
bool read_ppm(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgb) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    unsigned maximum = 0;
    in >> magic >> *width >> *height >> maximum;
    in.get();
    if (magic != "P6" || maximum != 255 || !in) return false;
    rgb->resize(size_t(*width) * *height * 3);
    in.read(reinterpret_cast<char*>(rgb->data()), std::streamsize(rgb->size()));
    return bool(in);
}

// A page of photographs (those of folder, else seventeen made here) drawn GALLERY_THUMB_WIDTH
// wide in an 800 x 600 window, as the reader shows a gallery: from the key to the whole
// page, each picture's head read as the page is laid out, its member unpacked, decoded at
// the scale it is drawn, copied by the front end and averaged into its place, on the real
// SDL front end. Beside it, in the same run, djpeg -dct int decoding each file at full
// size, as a program that decodes whole photographs would. With ImageMagick's convert on
// the PATH, each thumbnail is compared with convert -resize of its file.
bool gallery(const std::string& folder, int rounds) {
    namespace fs = std::filesystem;
    std::vector<Photo> photos = folder.empty() ? generated_gallery() : folder_gallery(folder);
    if (photos.empty()) {
        std::fprintf(stderr, "no JPEG in %s\n", folder.c_str());
        return false;
    }
    RarWriter writer;
    size_t total = 0;
    double pixels = 0;
    for (const Photo& photo : photos) {
        writer.stored(photo.name, photo.bytes);
        total += photo.bytes.size();
        pixels += double(photo.width) * photo.height;
    }
    writer.end();

    const fs::path root = make_bench_root(writer);
    if (root.empty()) return false;
    fs::create_directories(root / "files");
    std::vector<std::string> paths;
    for (const Photo& photo : photos) {
        paths.push_back((root / "files" / photo.name).string());
        write_file(paths.back(), photo.bytes);
    }
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const fs::path before = fs::current_path();
    fs::current_path(root / "work");

    char program[] = "bench_pictures";
    char* argv[] = {program, nullptr};
    SDLSystem* system = new SDLSystem(new LinuxPlatform, 1, argv);
    the_system = system;
    if (!system->is_ready() || !the_container.open() || !system->init_display(800, 600)) {
        std::fprintf(stderr, "the gallery's magazine does not open\n");
        fs::current_path(before);
        fs::remove_all(root);
        return false;
    }
    the_parameters.row_align = 1;
    the_parameters.bytes_per_pixel = 4;
    the_parameters.bgr = 1;
    the_parameters.fast_dct = 0;

    // One visit: the page's heads read and its pictures drawn, as a key opening it does;
    // false when a picture is not shown. The page's pictures are released after it, so
    // that each visit reads and decodes them anew.
    std::vector<Image*> pictures;
    auto reader_visit = [&](bool keep) {
        HeldTotal_new_screen(&pictures_total);
        bool all = true;
        for (size_t i = 0; i < photos.size(); ++i) {
            File* member = the_container.find_member(photos[i].name.c_str());
            Image* picture = member != nullptr ? member->picture_for_size() : nullptr;
            const int height = picture != nullptr ? int(uint64_t(GALLERY_THUMB_WIDTH) * picture->height /
                                                        std::max<uint32_t>(picture->width, 1))
                                                  : 0;
            ImageHandle shown = picture != nullptr
                                    ? picture->drawn_at(GALLERY_THUMB_WIDTH, uint32_t(std::max(height, 1)))
                                    : nullptr;
            if (shown == nullptr) {
                std::fprintf(stderr, "%s is not shown\n", photos[i].name.c_str());
                all = false;
            } else {
                system->strech(shown, 10 + int(i % 4) * 195, 10 + int(i / 4) * 120, GALLERY_THUMB_WIDTH,
                               height);
            }
            if (picture != nullptr) pictures.push_back(picture);
        }
        if (!keep) {
            for (Image* picture : pictures)
                Image::release(picture);
            pictures.clear();
        }
        return all;
    };
    auto djpeg_visit = [&] {
        for (const std::string& path : paths)
            run_djpeg("int", path);
    };

    std::printf(
        "\nA gallery of %zu photographs (%s; %.1f megapixels, %.1f MB) drawn %d px wide in 800 x 600; "
        "median of %d visits\n",
        photos.size(), folder.empty() ? "made here" : folder.c_str(), pixels / 1e6, double(total) / 1e6,
        GALLERY_THUMB_WIDTH, rounds);
    if (!run_djpeg("int", paths[0])) {
        std::fprintf(stderr, "djpeg (libjpeg-turbo-progs) is not on the PATH\n");
        return false;
    }
    bool all = reader_visit(false);
    std::vector<double> reader_ms, reader_cpu, djpeg_ms, djpeg_cpu, ratios;
    for (int r = 0; r < rounds; ++r) {
        double cpu = cpu_seconds(RUSAGE_SELF);
        auto start = Clock::now();
        all = reader_visit(r + 1 == rounds) && all;
        reader_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        reader_cpu.push_back((cpu_seconds(RUSAGE_SELF) - cpu) * 1e3);
        cpu = cpu_seconds(RUSAGE_CHILDREN);
        start = Clock::now();
        djpeg_visit();
        djpeg_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        djpeg_cpu.push_back((cpu_seconds(RUSAGE_CHILDREN) - cpu) * 1e3);
        ratios.push_back(reader_cpu.back() / djpeg_cpu.back());
    }
    double resident = 0, most = 0;
    resident_mb(&resident, &most);
    const double ratio = median(ratios);
    std::printf("%-40s %10s %10s\n", "", "wall ms", "CPU ms");
    std::printf("%-40s %10.0f %10.0f\n", "reader, key to the whole page", median(reader_ms),
                median(reader_cpu));
    std::printf("%-40s %10.0f %10.0f\n", "djpeg -dct int, full size, each file", median(djpeg_ms),
                median(djpeg_cpu));
    std::printf(
        "pictures held by the page: %.2f MB (%zu shown of %zu); the process: %.0f MB resident, %.0f MB "
        "at most\n",
        double(pictures_total.held) / 1e6, pictures.size(), photos.size(), resident, most);
    const bool within = all && ratio <= GALLERY_BOUND;
    std::printf("reader / djpeg, CPU: %.2f (%s %.2f)%s\n", ratio, ratio <= GALLERY_BOUND ? "within" : "OVER",
                GALLERY_BOUND, all ? "" : "; NOT every picture shown");

    // Each thumbnail against ImageMagick's -resize of its file, where convert is there.
    const std::string ppm = (root / "files" / "thumb.ppm").string();
    const bool convert = std::system("command -v convert >/dev/null 2>&1") == 0;
    int compared = 0;
    double worst_mean = 0;
    int worst_peak = 0;
    for (size_t i = 0; convert && i < pictures.size(); ++i) {
        const std::string command = "convert '" + paths[i] + "' -resize " +
                                    std::to_string(GALLERY_THUMB_WIDTH) + "x '" + ppm + "' 2>/dev/null";
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> theirs;
        if (std::system(command.c_str()) != 0 || !read_ppm(ppm, &width, &height, &theirs)) continue;
        ImageHandle shown = pictures[i]->drawn_at(width, height);
        SDL_Surface* target = shown != nullptr
                                  ? SDL_CreateRGBSurface(SDL_SWSURFACE, int(width), int(height), 32,
                                                         0x00FF0000, 0x0000FF00, 0x000000FF, 0)
                                  : nullptr;
        if (target == nullptr) continue;
        stretchBlit(static_cast<SDL_Surface*>(shown), target, 0, 0, int(width), int(height));
        double sum = 0;
        int peak = 0;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const Uint32 word = *reinterpret_cast<const Uint32*>(
                    static_cast<const Uint8*>(target->pixels) + y * target->pitch + x * 4);
                const uint8_t* rgb = &theirs[(size_t(y) * width + x) * 3];
                const int ours[3] = {int(word >> 16 & 0xFF), int(word >> 8 & 0xFF), int(word & 0xFF)};
                for (int c = 0; c < 3; ++c) {
                    const int difference = std::abs(ours[c] - rgb[c]);
                    sum += difference;
                    peak = std::max(peak, difference);
                }
            }
        SDL_FreeSurface(target);
        const double mean = sum / (double(width) * height * 3);
        worst_mean = std::max(worst_mean, mean);
        worst_peak = std::max(worst_peak, peak);
        ++compared;
    }
    if (convert)
        std::printf(
            "%d thumbnails against convert -resize %dx: mean difference at most %.2f levels a channel "
            "over a thumbnail, largest %d\n\n",
            compared, GALLERY_THUMB_WIDTH, worst_mean, worst_peak);
    else
        std::printf("ImageMagick's convert is not on the PATH: the thumbnails are not compared\n\n");

    for (Image* picture : pictures)
        Image::release(picture);
    the_system = nullptr;
    delete system;
    fs::current_path(before);
    fs::remove_all(root);
    return within;
}

} // namespace

int main(int argc, char** argv) {
    // As the reader's main does: the memory pictures free is kept for the next ones.
    keepFreedMemoryForReuse();
    // "page [visits]": the page of photographs alone.
    if (argc > 1 && std::strcmp(argv[1], "page") == 0)
        return page_of_photographs(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5) ? 0 : 1;
    // "gallery [FOLDER [visits]]": the gallery alone, of FOLDER's JPEGs or of photographs made here.
    if (argc > 1 && std::strcmp(argv[1], "gallery") == 0)
        return gallery(argc > 2 ? argv[2] : "", argc > 3 ? std::max(1, std::atoi(argv[3])) : 3) ? 0 : 1;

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

    // Every coding through the loader against libjpeg's own decoding of the same pictures.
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
    const int coding_runs = std::max(3, runs / 5);
    std::printf("\n%u x %u JPEGs of every coding: the loader against libjpeg; median of %d runs\n", side,
                side, coding_runs);
    std::printf("%-22s %9s %11s %10s %9s %8s\n", "coding", "bytes", "libjpeg ms", "loader ms", "first ms",
                "ratio");
    the_parameters.fast_dct = 0;
    for (const auto& kind : kinds) {
        const std::string bytes = compress(kind.rgb, side, side, kind.coding);
        const auto [ours, alone, ratio, cold] = paired_median_ms(
            coding_runs, [&] { decode_member<JPEGImage>(&jpeg_member, bytes); },
            [&] { libjpeg_alone(bytes, false); });
        std::printf("%-22s %9zu %11.1f %10.1f %9.1f %8.2f\n", kind.name, bytes.size(), alone, ours, cold,
                    ratio);
    }

    const double bmp_ms = median_ms(runs, [&] { decode_member<BMPImage>(&bmp_member, bmp); });
    std::printf("%u x %u 24-bit BMP, %zu bytes: %.2f ms, %.0f MB/s\n", WIDTH, HEIGHT, bmp.size(), bmp_ms,
                double(bmp.size()) / 1e6 / (bmp_ms / 1e3));
    the_system = nullptr;
    if (system.sink == 12345) return 2;
    const bool page_within = page_of_photographs(5);
    const bool gallery_within = gallery("", 3);
    return within && page_within && gallery_within ? 0 : 1;
}
