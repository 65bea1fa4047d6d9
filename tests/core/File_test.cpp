#include "File.h"

#include "Ani.h"
#include "Bmp.h"
#include "FakeSystem.h"
#include "Image.h"
#include "Jpeg.h"
#include "MagazineConfig.h"
#include "MemberHead.h"
#include "PictureWriter.h"
#include "RarWriter.h"
#include "SearchIndex.h"
#include "SoundWriter.h"
#include "StringHelpers.h"
#include "System.h"
#include "TextFile.h"
#include "Wav.h"
#include "containr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <vector>

// --- Allocation failure inside the UnRAR library.
//
// The library makes its decoder with a plain new, of some 60 KB: armed, the next such
// allocation of at least LARGE_OBJECT bytes throws bad_alloc, once. Every other one
// behaves as the standard one.
namespace {
constexpr std::size_t LARGE_OBJECT = 32 << 10;
bool fail_large_object = false;
} // namespace

// None of the three is inlined: GCC would pair the malloc and free inside them with the
// new and delete of their callers, and take them for a mismatch.
__attribute__((noinline)) void* operator new(std::size_t size) {
    if (fail_large_object && size >= LARGE_OBJECT) {
        fail_large_object = false;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}

__attribute__((noinline)) void operator delete(void* block) noexcept {
    std::free(block);
}

__attribute__((noinline)) void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

const char FAILED[] = "<no load>";

class FileTest : public ::testing::Test {
protected:
    FakeSystem fake;

    void SetUp() override { the_system = &fake; }
    void TearDown() override {
        the_container.close();
        EXPECT_TRUE(fake.protocol_errors.empty()) << fake.protocol_errors.front();
        the_system = nullptr;
    }

    void reset() {
        the_container.close();
        FakeSystem fresh;
        fake = fresh;
    }

    bool open_with(const std::string& data) {
        fake.add_file("magazine.dat", data);
        return the_container.open();
    }

    // The member's data, or FAILED.
    static std::string load(const char* name) {
        File* file = the_container.find_member(name);
        if (!file) return "<no member>";
        char* buffer = nullptr;
        uint32_t length = 0;
        if (!file->load(buffer, length)) return FAILED;
        std::string data(buffer, length);
        delete[] buffer;
        return data;
    }
};

std::string text_of(size_t size) {
    std::string text;
    for (size_t line = 0; text.size() < size; ++line)
        text += "Line " + std::to_string(line) + " of the magazine's long article, said again and again.\n";
    text.resize(size);
    return text;
}

std::string noise(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

// Words drawn by a fixed generator: text that packs about as articles do (four or five
// to one), so that a member of it packs to far more than a decoder's first read.
std::string prose(size_t size) {
    static const char* const words[] = {"the",  "magazine", "reader",  "of",    "and",   "a",      "page",
                                        "with", "music",    "picture", "issue", "in",    "screen", "theme",
                                        "song", "editor",   "column",  "news",  "scene", "colour", "font"};
    std::string text;
    uint32_t state = 20240601;
    while (text.size() < size) {
        state = state * 1664525u + 1013904223u;
        text += words[(state >> 8) % (sizeof words / sizeof words[0])];
        text += (state >> 28) == 0 ? ".\n" : " ";
    }
    text.resize(size);
    return text;
}

// The bytes the fake read since its calls were last cleared.
uint64_t bytes_read(const FakeSystem& fake) {
    uint64_t total = 0;
    for (const std::string& call : fake.calls_of({"read_file"}))
        total += std::stoull(call.substr(call.find(' ') + 1));
    return total;
}

// A BMP header of that size and depth (a black and white palette up to 8 bits) with the
// bytes of rows behind it.
std::string bmp_with_rows(int32_t width, int32_t height, uint16_t bits, const std::string& rows) {
    BmpSpec spec;
    spec.width = 1;
    spec.height = 1;
    spec.bits = bits;
    if (bits <= 8) spec.palette = {0x000000, 0xFFFFFF};
    spec.pixels = {0};
    std::string bytes = make_bmp(spec);
    bytes.resize(14 + 40 + spec.palette.size() * 4);
    put_u32(bytes, 18, static_cast<uint32_t>(width));
    put_u32(bytes, 22, static_cast<uint32_t>(height));
    return bytes + rows;
}

// The JPEG with APP1 segments of text, `before` bytes in all (segments of up to 60,004),
// between its start marker and the rest, as EXIF data or a colour profile sit before the
// frame header.
std::string jpeg_behind_segments(const std::string& jpeg, size_t before);

// Lowers the decoded pictures' total to `room` bytes above what is held, for one test.
class PicturesTotal {
public:
    explicit PicturesTotal(uint64_t room) : outer_(pictures_total.limit) {
        pictures_total.limit = pictures_total.held + room;
    }
    ~PicturesTotal() { pictures_total.limit = outer_; }

private:
    const uint64_t outer_;
};

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string jpeg_behind_segments(const std::string& jpeg, size_t before) {
    std::string bytes = jpeg.substr(0, 2);
    while (before > 0) {
        // A segment takes its marker, its length and at least one byte of data.
        size_t segment = std::min<size_t>(before, 60004);
        if (before - segment > 0 && before - segment < 5) segment -= 5;
        const size_t length = segment - 2;
        bytes += std::string("\xFF\xE1") + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) +
                 text_of(length - 2);
        before -= segment;
    }
    return bytes + jpeg.substr(2);
}

// Where the frame header's marker lies in a JPEG.
// Marker segments of that marker holding `total` bytes of a repeating pattern.
std::string pattern_segments(uint8_t marker, size_t total) {
    std::string bytes;
    for (size_t at = 0; at < total; at += 65000) {
        const size_t length = std::min<size_t>(65000, total - at) + 2;
        bytes += std::string("\xFF") + char(marker) + char(length >> 8) + char(length & 0xFF);
        for (size_t i = 0; i + 2 < length; ++i)
            bytes += char((i * 7) % 251);
    }
    return bytes;
}

size_t frame_offset(const std::string& jpeg) {
    for (size_t at = 2; at + 1 < jpeg.size(); ++at)
        if (uint8_t(jpeg[at]) == 0xFF && (uint8_t(jpeg[at + 1]) & 0xF0) == 0xC0 &&
            uint8_t(jpeg[at + 1]) != 0xC4)
            return at;
    return 0;
}

TEST_F(FileTest, StoredMembersLoadWithTheirCrcChecked) {
    auto with = [](uint32_t unp_size, uint32_t crc) {
        RarMember m;
        m.name = "a.txt";
        m.data = "stored data";
        m.unp_size = unp_size;
        m.crc = crc;
        return RarWriter().member(m).stored("next.txt", "following header").end();
    };
    const uint32_t good = rar_crc32("stored data");
    struct Row {
        const char* label;
        RarWriter rar;
        std::string expected;
    };
    const Row rows[] = {
        {"good", with(11, good), "stored data"},
        {"CRC that does not match", with(11, good ^ 1), FAILED},
        {"UNP_SIZE above PACK_SIZE reaches into the next header", with(40, rar_crc32("stored data")), FAILED},
        {"UNP_SIZE below PACK_SIZE", with(6, rar_crc32("stored")), FAILED},
    };
    for (const Row& row : rows)
        for (bool scrambled : {false, true}) {
            reset();
            ASSERT_TRUE(open_with(scrambled ? row.rar.scrambled() : row.rar.bytes)) << row.label;
            EXPECT_EQ(load("a.txt"), row.expected) << row.label << (scrambled ? ", scrambled" : "");
            EXPECT_EQ(load("next.txt"), "following header") << row.label;
        }
    // A stored load reads exactly the member at its offset and closes the file.
    fake.calls.clear();
    load("next.txt");
    int32_t offset = the_container.find_member("next.txt")->data_offset;
    EXPECT_EQ(offset, 20 + 37 + 11 + 40);
    EXPECT_EQ(fake.calls_of({"open_file", "seek_file", "read_file", "close_file"}),
              (std::vector<std::string>{"open_file magazine.dat", "seek_file " + std::to_string(offset),
                                        "read_file 16", "close_file"}));
}

TEST_F(FileTest, MembersPackedByRarLoadPlainAndScrambled) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"config.txt", "<magazine>"},
        {"article.txt", text_of(50000)},
        {"Pics/Logo.jpg", noise(3000)}, // rar stores what does not shrink
        {"sounds/empty.wav", ""},
    };
    for (bool scrambled : {false, true}) {
        reset();
        std::string data = pack_with_tool(files, scrambled);
        ASSERT_FALSE(data.empty()) << "the packing tool failed";
        ASSERT_TRUE(open_with(data));
        EXPECT_EQ(container_variant, scrambled ? 1 : 0);
        EXPECT_FALSE(the_container.find_member("article.txt")->stored);
        EXPECT_EQ(the_container.find_member("article.txt")->unpack_version, 29u);
        EXPECT_TRUE(the_container.find_member("pics/logo.jpg")->stored);
        for (const auto& file : files) {
            std::string name = file.first;
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (file.second.empty())
                EXPECT_EQ(load(name.c_str()), FAILED)
                    << name << ": an empty member is a loose file, none is there";
            else
                EXPECT_EQ(load(name.c_str()), file.second) << name;
        }
    }
}

TEST_F(FileTest, DamagedPackedDataFailsItsLoadOnly) {
    std::string data = pack_with_tool({{"article.txt", text_of(20000)}}, false);
    ASSERT_FALSE(data.empty());
    ASSERT_TRUE(open_with(data));
    File* article = the_container.find_member("article.txt");
    size_t start = static_cast<size_t>(article->data_offset);
    // Every byte of the packed data changed in turn would take long; a spread of them
    // shows that the decoder's errors and wrong output all end as failed loads.
    for (size_t at = start; at < start + article->packed_size; at += article->packed_size / 16 + 1) {
        std::string damaged = data;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        fake.working["magazine.dat"] = damaged;
        EXPECT_EQ(load("article.txt"), FAILED) << "byte " << at;
    }
}

TEST_F(FileTest, OtherRarMethodsFromRealArchives) {
    // clam-v2.rar holds a member packed with the 2.0 method, clam-v3.rar the same with 2.9.
    const std::string expected_crc = "ef073cfd";
    for (const char* path :
         {"/usr/share/clamav-testfiles/clam-v2.rar", "/usr/share/clamav-testfiles/clam-v3.rar"}) {
        reset();
        std::string data = read_file(path);
        ASSERT_FALSE(data.empty()) << path << " is missing: scripts/setup installs clamav-testfiles-rar";
        ASSERT_TRUE(open_with(data)) << path;
        File* member = the_container.find_member("clam.exe");
        ASSERT_NE(member, nullptr);
        EXPECT_FALSE(member->stored);
        std::string bytes = load("clam.exe");
        EXPECT_EQ(bytes.size(), 544u) << path;
        EXPECT_EQ(rar_crc32(bytes), 0xEF073CFDu) << path;
        EXPECT_EQ(bytes.substr(0, 2), "MZ");
    }
}

TEST_F(FileTest, PackedMembersTheDecoderCannotRead) {
    auto packed = [](const char* name, uint8_t version, const std::string& data, uint32_t unp_size,
                     uint32_t crc) {
        RarMember m;
        m.name = name;
        m.method = '3';
        m.unp_ver = version;
        m.data = data;
        m.unp_size = unp_size;
        m.crc = crc;
        return m;
    };
    const std::string zeros(5, '\0');
    RarMember past_end = packed("past.txt", 29, "abc", 3, 0);
    past_end.pack_size = 1000; // runs past the end of the file
    RarWriter rar;
    rar.member(packed("unknown.txt", 21, "xyz", 5, rar_crc32("xyzab")))
        .member(packed("zeros.txt", 21, "xyz", 5, rar_crc32(zeros)))
        .member(packed("noise15.txt", 15, noise(300), 200, 0))
        .member(packed("noise20.txt", 20, noise(300), 200, 0))
        .member(packed("noise29.txt", 29, noise(300), 200, 0))
        .member(packed("huge.txt", 29, "abc", 0xFFFFFFFFu, 0))        // + 2 would wrap
        .member(packed("capped.txt", 29, "abc", (256u << 20) + 1, 0)) // past the cap
        .member(past_end);
    ASSERT_TRUE(open_with(rar.bytes)) << "bad members fail their own loads, not the open";
    EXPECT_EQ(load("unknown.txt"), FAILED) << "a version the decoder does not know decodes nothing";
    EXPECT_EQ(load("zeros.txt"), zeros) << "... which passes the CRC when the data are zeros";
    for (const char* name :
         {"noise15.txt", "noise20.txt", "noise29.txt", "huge.txt", "capped.txt", "past.txt"})
        EXPECT_EQ(load(name), FAILED) << name;
    // Sizes that cannot load are refused before the data is read.
    fake.calls.clear();
    for (const char* name : {"huge.txt", "capped.txt", "past.txt"})
        load(name);
    EXPECT_EQ(fake.count("read_file"), 0);
}

TEST_F(FileTest, FilesFromDisk) {
    fake.add_file("song.mp3", "mp3 bytes");
    fake.temp["?edit.txt"] = "edited";
    fake.add_file("empty.ogg", "");
    RarMember empty;
    empty.name = "loose.txt"; // stored with PACK_SIZE 0: read from disk by name
    fake.working["loose.txt"] = "from disk";
    ASSERT_TRUE(open_with(RarWriter().member(empty).end().bytes));
    EXPECT_EQ(load("song.mp3"), "mp3 bytes");
    EXPECT_EQ(load("?edit.txt"), "edited") << "the temporary folder is tried too";
    EXPECT_EQ(load("empty.ogg"), FAILED) << "an empty file gives no data";
    EXPECT_EQ(load("loose.txt"), "from disk");
    fake.temp.erase("?edit.txt");
    EXPECT_EQ(load("?edit.txt"), FAILED);
}

TEST_F(FileTest, DiskNamesFromTheDataFileStayInTheirFolders) {
    const char* names[] = {"/etc/passwd",    "\\windows\\x.txt", "c:x.txt", "../up.txt",
                           "a/../../up.txt", "a\\..\\up.txt",    "..",      "pics/.."};
    RarWriter rar;
    for (const char* name : names) {
        RarMember m;
        m.type = 0x7a; // sub-blocks keep their backslashes
        m.name = name;
        rar.member(m);
    }
    ASSERT_TRUE(open_with(rar.end().bytes));
    fake.calls.clear();
    for (const char* name : names) {
        File* file = the_container.find_member(name);
        ASSERT_NE(file, nullptr) << name;
        char* buffer = nullptr;
        uint32_t length = 0;
        EXPECT_FALSE(file->load(buffer, length)) << name;
        file->type = FILE_MP3;
        EXPECT_FALSE(file->play_song(false)) << name;
    }
    EXPECT_EQ(fake.count("open_file"), 0);
    EXPECT_EQ(fake.count("play_song"), 0);

    // Names that merely look alike are fine.
    File dots(str_dup("a..b/..c.txt"), FILE_TEXT);
    fake.working["a..b/..c.txt"] = "ok";
    char* buffer = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(dots.load(buffer, length));
    delete[] buffer;

    // The command-line article is the user's own path.
    File user(str_dup("../mine.txt"), FILE_TEXT);
    user.user_article = true;
    fake.working["../mine.txt"] = "mine";
    ASSERT_TRUE(user.load(buffer, length));
    EXPECT_EQ(std::string(buffer, length), "mine");
    delete[] buffer;
}

TEST_F(FileTest, SoundsFromWavMembers) {
    struct Row {
        const char* label;
        std::string data;
        std::string expected; // the load_sound call, or "" for none
    };
    const Row rows[] = {
        {"stereo 16-bit", make_wav(2, 22050, 16, 4, "abcd"), "load_sound 4 22050 3"},
        {"mono 8-bit", make_wav(1, 11025, 8, 3, "abc"), "load_sound 3 11025 0"},
        {"stereo 8-bit", make_wav(2, 8000, 8, 2, "ab"), "load_sound 2 8000 1"},
        {"mono 16-bit", make_wav(1, 44100, 16, 2, "ab"), "load_sound 2 44100 2"},
        {"no channels", make_wav(0, 100, 16, 2, "ab"), ""},
        {"12 bits, stored in 16", make_wav(1, 100, 12, 2, "ab"), "load_sound 2 100 2"},
        {"data size past the end", make_wav(1, 8000, 8, 1000, "abc"), "load_sound 3 8000 0"},
        {"data size near 4 GiB", make_wav(1, 8000, 8, 0xFFFFFFFFu, "abc"), "load_sound 3 8000 0"},
        {"header only", make_wav(1, 8000, 8, 0, ""), "load_sound 0 8000 0"},
        {"shorter than its header", make_wav(1, 8000, 8, 0, "").substr(0, 43), ""},
    };
    for (const Row& row : rows) {
        reset();
        ASSERT_TRUE(open_with(RarWriter().stored("s.wav", row.data).end().bytes));
        File* file = the_container.find_member("s.wav");
        SampleHandle sound = file->get_sound();
        std::vector<std::string> calls = fake.calls_of({"load_sound"});
        if (row.expected.empty()) {
            EXPECT_EQ(sound, nullptr) << row.label;
            EXPECT_TRUE(calls.empty()) << row.label;
            continue;
        }
        ASSERT_EQ(calls.size(), 1u) << row.label;
        EXPECT_EQ(calls[0], row.expected) << row.label;
        ASSERT_NE(sound, nullptr) << row.label;
        EXPECT_EQ(fake.samples.begin()->second.data,
                  row.data.substr(44, fake.samples.begin()->second.data.size()))
            << row.label;
    }
}

TEST_F(FileTest, SoundsAreCachedUntilTheMemberGoes) {
    // Sound effects off, a conversion the front end cannot make, or the effects it holds at
    // their total: the System's null stands for the run.
    fake.fail_load_sound = true;
    ASSERT_TRUE(open_with(RarWriter()
                              .stored("r.wav", make_wav(1, 8000, 8, 2, "ab"))
                              .stored("s.wav", make_wav(1, 8000, 8, 2, "ab"))
                              .stored("t.txt", "x")
                              .end()
                              .bytes));
    File* refused = the_container.find_member("r.wav");
    EXPECT_EQ(refused->get_sound(), nullptr);
    fake.calls.clear();
    fake.fail_load_sound = false;
    EXPECT_EQ(refused->get_sound(), nullptr);
    EXPECT_EQ(member_sound("r.wav"), nullptr);
    EXPECT_EQ(fake.calls, std::vector<std::string>()) << "a refused sound is neither read nor made again";
    EXPECT_FALSE(refused->cached);

    File* file = the_container.find_member("s.wav");
    SampleHandle sound = file->get_sound();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(file->get_sound(), sound);
    EXPECT_EQ(fake.count("load_sound"), 1);
    EXPECT_EQ(the_container.find_member("t.txt")->get_sound(), nullptr) << "only WAV members give sounds";
    EXPECT_EQ(fake.count("load_sound"), 1);
    the_container.close();
    EXPECT_EQ(
        fake.calls_of({"unload_sound"}),
        (std::vector<std::string>{"unload_sound " + std::to_string(reinterpret_cast<uintptr_t>(sound))}));
    EXPECT_TRUE(fake.samples.empty());
}

TEST_F(FileTest, Songs) {
    fake.add_file("loose.mp3", "mp3");
    RarWriter rar;
    rar.stored("tune.xm", "module bytes")
        .stored("click.wav", make_wav(1, 8000, 8, 1, "a"))
        .stored("text.txt", "t");
    RarMember broken;
    broken.name = "broken.ogg";
    broken.data = "ogg";
    broken.crc = 0;
    rar.member(broken).end();
    ASSERT_TRUE(open_with(rar.bytes));
    EXPECT_TRUE(the_container.find_member("loose.mp3")->play_song(true));
    EXPECT_TRUE(the_container.find_member("tune.xm")->play_song(false));
    EXPECT_TRUE(the_container.find_member("click.wav")->play_song(true));
    EXPECT_FALSE(the_container.find_member("text.txt")->play_song(true));
    EXPECT_FALSE(the_container.find_member("broken.ogg")->play_song(true));
    EXPECT_EQ(fake.calls_of({"play_song"}),
              (std::vector<std::string>{"play_song loose.mp3 1", "play_song tune.xm 0 12",
                                        "play_song click.wav 1 45"}));
    fake.fail_play_song = true;
    EXPECT_FALSE(the_container.find_member("tune.xm")->play_song(false));
    EXPECT_FALSE(the_container.find_member("loose.mp3")->play_song(false));

    // A member the System refused is not unpacked or handed over again, however often a
    // key asks for it; a file on disk is handed over anew.
    fake.fail_play_song = false;
    fake.calls.clear();
    EXPECT_FALSE(the_container.find_member("tune.xm")->play_song(false));
    EXPECT_TRUE(the_container.find_member("loose.mp3")->play_song(false));
    EXPECT_EQ(fake.calls_of({"open_file", "play_song"}), (std::vector<std::string>{"play_song loose.mp3 0"}));
}

TEST_F(FileTest, FontsAreWrittenAnewIntoTheTemporaryFolder) {
    fake.temp["serif.ttf"] = "an old copy, longer than the fonts";
    RarMember broken;
    broken.name = "broken.ttf";
    broken.data = "xx";
    broken.crc = 1;
    RarWriter rar;
    rar.stored("a\\Serif.TTF", "font A").stored("b/serif.ttf", "font B").member(broken).end();
    ASSERT_TRUE(open_with(rar.bytes));
    EXPECT_EQ(fake.temp["serif.ttf"], "font B")
        << "of two fonts with one base name, the one written last stays";
    EXPECT_EQ(fake.temp.count("broken.ttf"), 0u);
    EXPECT_EQ(
        fake.calls_of({"create_file", "write_file", "install_font"}),
        (std::vector<std::string>{"create_file serif.ttf 6", "write_file 6", "install_font serif.ttf 2",
                                  "create_file serif.ttf 6", "write_file 6", "install_font serif.ttf 2"}));
}

TEST_F(FileTest, FontWalkGoesNodeLeftRightAndLeavesTheTreeAsItWas) {
    auto font = [&](const char* name) {
        fake.working[name] = name; // packed size 0: read from disk
        return new File(str_dup(name), FILE_TTF);
    };
    File* root = font("m.ttf");
    root->left = font("c.ttf");
    root->left->left = font("a.ttf");
    root->left->right = font("e.ttf");
    root->right = font("x.ttf");
    root->right->left = new File(str_dup("p.txt"), FILE_TEXT);
    install_fonts(root);
    EXPECT_EQ(
        fake.calls_of({"install_font"}),
        (std::vector<std::string>{"install_font m.ttf 2", "install_font c.ttf 2", "install_font a.ttf 2",
                                  "install_font e.ttf 2", "install_font x.ttf 2"}));
    EXPECT_STREQ(root->left->left->name, "a.ttf");
    EXPECT_EQ(root->left->left->right, nullptr);
    EXPECT_STREQ(root->left->right->name, "e.ttf");
    EXPECT_EQ(root->left->right->right, nullptr);
    EXPECT_EQ(root->right->left->right, nullptr);
    delete root;
}

TEST_F(FileTest, WalksOverAChainAsLongAsAHostileArchiveMakesIt) {
    // Names in order make a chain before the rebalancing (and after it, when it cannot
    // allocate): walks over it must not recurse.
    const int length = 200000;
    File* root = nullptr;
    File* last = nullptr;
    for (int i = 0; i < length; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%06d", i);
        File* file = new File(str_dup(name), i % 50000 == 1 ? FILE_TTF : FILE_OTHER);
        file->visited = i % 100000 == 7;
        if (last)
            last->right = file;
        else
            root = file;
        last = file;
    }
    install_fonts(root);
    EXPECT_EQ(fake.count("install_font"), 0) << "the fonts are not on disk";
    EXPECT_EQ(fake.count("open_file"), 4);
    the_container.members = root; // close writes the visited list and deletes the chain
    the_container.close();
    EXPECT_EQ(fake.temp["visited.txt"], "000007\r\n100007\r\n");
}

TEST_F(FileTest, FontsThatCannotBeWrittenAreSkipped) {
    fake.fail_create_file = true;
    ASSERT_TRUE(open_with(RarWriter().stored("f.ttf", "font").end().bytes));
    EXPECT_EQ(fake.count("install_font"), 0);
}

TEST_F(FileTest, FontsOverTheCapAreNeitherUnpackedNorWritten) {
    ASSERT_TRUE(open_with(RarWriter()
                              .stored("a.ttf", "font A")
                              .listed("bomb.ttf", FONT_SIZE_LIMIT + 1)
                              .listed("z.ttf", MEMBER_SIZE_LIMIT)
                              .end()
                              .bytes));
    EXPECT_EQ(fake.reports,
              (std::vector<std::string>{
                  "Font member 'bomb.ttf' skipped: 67108865 bytes, more than the 67108864 a font may have",
                  "Font member 'z.ttf' skipped: 268435456 bytes, more than the 67108864 a font may have"}));
    EXPECT_EQ(fake.temp, (std::map<std::string, std::string>{{"a.ttf", "font A"}}));
    // Nothing of them was read after the listing: no load went to their data.
    for (const char* name : {"bomb.ttf", "z.ttf"}) {
        std::string seek = "seek_file " + std::to_string(the_container.find_member(name)->data_offset);
        EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), seek), 0) << name;
    }
}

// Font members from disk (where the listed size is the file's) in a chain, so that the
// font walk meets them in this order; the caller deletes the chain.
File* font_chain(FakeSystem& fake, const std::vector<std::pair<const char*, std::string>>& fonts) {
    File* root = nullptr;
    File* last = nullptr;
    for (const auto& font : fonts) {
        fake.working[font.first] = font.second;
        File* file = new File(str_dup(font.first), FILE_TTF);
        if (last)
            last->right = file;
        else
            root = file;
        last = file;
    }
    return root;
}

TEST_F(FileTest, FontsOfOneStartAreCappedTogether) {
    // A chain, so the walk goes in this order; from disk, where the listed size is the
    // file's. Caps lowered to 10 bytes a font and 25 together.
    const std::vector<std::pair<const char*, std::string>> fonts = {
        {"a.ttf", "8 bytes."},
        {"big.ttf", "eleven byte"},
        {"unread.ttf", "8 bytes!"},
        {"d.ttf", "8 bytes:"},
        {"e.ttf", "2b"},
        {"f.ttf", "1"},
        {"g.ttf", "1"},
    };
    File* root = font_chain(fake, fonts);
    fake.fail_read_number = 2; // unread.ttf: a font that fails to load counts with its size
    install_fonts(root, 10, 25);
    EXPECT_EQ(fake.temp, (std::map<std::string, std::string>{
                             {"a.ttf", "8 bytes."}, {"d.ttf", "8 bytes:"}, {"f.ttf", "1"}}));
    EXPECT_EQ(fake.reports,
              (std::vector<std::string>{
                  "Font member 'big.ttf' skipped: 11 bytes, more than the 10 a font may have",
                  "Font member 'e.ttf' skipped: its 2 bytes would take the fonts of this start past 25",
                  "Font member 'g.ttf' skipped: its 1 bytes would take the fonts of this start past 25"}));
    EXPECT_EQ(fake.count("read_file"), 4) << "no font over a cap is read";
    delete root;
}

TEST_F(FileTest, FontsOfOneStartAreCappedByCount) {
    // Every font tried counts, one refused for its size too; past the count one line names
    // the first font left out, and none after it is read. Caps lowered: 10 bytes, 3 fonts.
    File* root = font_chain(fake, {{"a.ttf", "font a"},
                                   {"big.ttf", "eleven byte"},
                                   {"c.ttf", "font c"},
                                   {"d.ttf", "font d"},
                                   {"e.ttf", "font e"},
                                   {"f.ttf", "font f"}});
    install_fonts(root, 10, 1000, 3);
    EXPECT_EQ(fake.temp, (std::map<std::string, std::string>{{"a.ttf", "font a"}, {"c.ttf", "font c"}}));
    EXPECT_EQ(fake.reports,
              (std::vector<std::string>{
                  "Font member 'big.ttf' skipped: 11 bytes, more than the 10 a font may have",
                  "Font member 'd.ttf' skipped, and every font after it: 3 fonts were tried at this start, "
                  "as many as the 3 a start may have"}));
    EXPECT_EQ(fake.count("read_file"), 2) << "no font past the count is read";
    delete root;
}

TEST_F(FileTest, MembersOverTheCapOfTheirUseAreRefused) {
    struct Row {
        std::string name;
        uint32_t listed;
        std::string report; // "" for none: the member is tried and fails as a damaged one
    };
    const Row rows[] = {
        {"s.wav", SOUND_EFFECT_SIZE_LIMIT + 1,
         "Sound member 's.wav' not loaded: 16777217 bytes, more than the 16777216 a sound effect may have"},
        {"s.wav", SOUND_EFFECT_SIZE_LIMIT, ""},
        {"a.txt", ARTICLE_SIZE_LIMIT + 1,
         "Article member 'a.txt' not laid out: 8388609 bytes, more than the 8388608 an article may have"},
        {"a.txt", ARTICLE_SIZE_LIMIT, ""},
        {"p.jpg", PICTURE_SIZE_LIMIT + 1,
         "Picture member 'p.jpg' not read: 67174401 bytes, more than the 67174400 a picture may have"},
        {"p.bmp", PICTURE_SIZE_LIMIT + 1,
         "Picture member 'p.bmp' not read: 67174401 bytes, more than the 67174400 a picture may have"},
        {"p.bmp", PICTURE_SIZE_LIMIT, ""},
    };
    for (const Row& row : rows) {
        reset();
        ASSERT_TRUE(open_with(RarWriter().listed(row.name, row.listed).end().bytes));
        File* file = the_container.find_member(row.name.c_str());
        fake.calls.clear();
        // Asked twice, as a theme asks for its sounds at every page: one report.
        for (int ask = 0; ask < 2; ++ask) {
            EXPECT_EQ(file->get_sound(), nullptr) << row.name;
            EXPECT_EQ(file->get_article(), nullptr) << row.name;
            EXPECT_EQ(file->get_image(), nullptr) << row.name;
        }
        EXPECT_EQ(fake.reports,
                  row.report.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.report})
            << row.name << " " << row.listed;
        // One that fails as damaged is not unpacked again either.
        EXPECT_EQ(fake.count("read_file"), row.report.empty() ? 1 : 0) << row.name << " " << row.listed;
    }
    // Search indexing passes over such an article as over one that does not load.
    reset();
    ASSERT_TRUE(
        open_with(RarWriter().listed("a.txt", ARTICLE_SIZE_LIMIT + 1).stored("b.txt", "b").end().bytes));
    SearchIndex index(count_articles(the_container.members));
    int progress = 0;
    EXPECT_TRUE(index_articles(the_container.members, &index, progress));
    EXPECT_EQ(progress, 3) << "a.txt, b.txt and the placeholder";
    EXPECT_EQ(index.count, 1) << "b.txt alone";
    EXPECT_EQ(fake.reports,
              (std::vector<std::string>{"Article member 'a.txt' not laid out: 8388609 bytes, more "
                                        "than the 8388608 an article may have"}));
    // A mask too large for any picture is not read: its picture shows unmasked.
    reset();
    the_parameters.row_align = 1;
    the_parameters.bytes_per_pixel = 4;
    the_parameters.bgr = 1;
    ASSERT_TRUE(open_with(RarWriter()
                              .stored("m.bmp", solid_bmp(2, 2, 0x123456))
                              .listed("m.msk", MASK_SIZE_LIMIT + 1)
                              .end()
                              .bytes));
    for (int ask = 0; ask < 2; ++ask) {
        Image* picture = member_picture("m.bmp");
        ASSERT_NE(picture, nullptr);
        EXPECT_NE(picture->drawn(), nullptr);
        Image::release(picture);
    }
    EXPECT_EQ(fake.reports, (std::vector<std::string>{"Mask member 'm.msk' not read: 4194305 bytes, more "
                                                      "than the 4194304 a mask may have"}));
    const std::string mask_seek =
        "seek_file " + std::to_string(the_container.find_member("m.msk")->data_offset);
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), mask_seek), 0);
    // A loose sound's listed size is its size on disk.
    reset();
    fake.add_file("loose.wav", std::string(SOUND_EFFECT_SIZE_LIMIT + 1, '\0'));
    ASSERT_TRUE(open_with(RarWriter().end().bytes));
    EXPECT_EQ(the_container.find_member("loose.wav")->get_sound(), nullptr);
    EXPECT_EQ(fake.count("load_sound"), 0);
    EXPECT_EQ(fake.reports, (std::vector<std::string>{"Sound member 'loose.wav' not loaded: 16777217 bytes, "
                                                      "more than the 16777216 a sound effect may have"}));
}

TEST_F(FileTest, AMemberThatFailsItsCheckIsUnpackedOnce) {
    // Pages, themes and frame lists ask for their members again and again; a member whose
    // data fails its CRC must not be unpacked at every request.
    the_parameters.row_align = 1;
    the_parameters.bytes_per_pixel = 4;
    the_parameters.bgr = 1;
    auto broken = [](const char* name, const std::string& data) {
        RarMember m;
        m.name = name;
        m.data = data;
        m.crc = rar_crc32(data) ^ 1;
        return m;
    };
    const std::string data = RarWriter()
                                 .member(broken("bad.bmp", solid_bmp(2, 2, 0x123456)))
                                 .member(broken("bad.wav", make_wav(1, 8000, 8, 2, "ab")))
                                 .stored("good.bmp", solid_bmp(2, 2, 0x654321))
                                 .member(broken("good.msk", make_mask(2, 2, {true, false, false, true})))
                                 .member(broken("bad.ani", "1 good.bmp\n"))
                                 .stored("outer.ani", "1 bad.ani\n2 good.bmp\n")
                                 .end()
                                 .bytes;
    auto take_and_release = [](const char* name, uint32_t frames) {
        Image* picture = member_picture(name);
        ASSERT_NE(picture, nullptr) << name;
        EXPECT_NE(picture->drawn(), nullptr) << name;
        if (frames > 0) {
            EXPECT_EQ(static_cast<ANIImage*>(picture)->frame_count, frames);
        }
        Image::release(picture);
    };
    struct Row {
        const char* bad;
        std::function<void()> ask;
        int reads; // of the member's data: once, and once for its size before that
    };
    const Row rows[] = {
        // Laid out at the size its header gives, it is missing when drawn.
        {"bad.bmp",
         [] {
             Image* picture = member_picture("bad.bmp");
             if (picture) {
                 EXPECT_EQ(picture->drawn(), nullptr);
             }
             Image::release(picture);
         },
         2},
        {"bad.wav", [] { EXPECT_EQ(member_sound("bad.wav"), nullptr); }, 1},
        // Released, the picture is decoded anew, and would take its mask anew.
        {"good.msk", [&] { take_and_release("good.bmp", 0); }, 1},
        // Let go and made again, the outer list asks for it anew.
        {"bad.ani", [&] { take_and_release("outer.ani", 1); }, 1},
    };
    for (const Row& row : rows) {
        reset();
        ASSERT_TRUE(open_with(data));
        for (int ask = 0; ask < 5; ++ask)
            row.ask();
        const std::string seek =
            "seek_file " + std::to_string(the_container.find_member(row.bad)->data_offset);
        EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), seek), row.reads) << row.bad;
    }
}

TEST_F(FileTest, AMemberThatFailedForWantOfMemoryOrAReadLoadsWhenAskedAgain) {
    // Only the bytes' own fault stands for the run: memory may come back, and a read that
    // failed inside the file may not fail again.
    the_parameters.row_align = 1;
    the_parameters.bytes_per_pixel = 4;
    the_parameters.bgr = 1;
    const std::string text = text_of(20000);
    const std::string data = pack_with_tool({{"packed.txt", text},
                                             {"stored.txt", noise(300)},
                                             {"dot.bmp", solid_bmp(2, 2, 0x123456)},
                                             {"list.ani", "1 dot.bmp\n"}},
                                            false);
    ASSERT_FALSE(data.empty()) << "the packing tool failed";
    struct Row {
        const char* name;
        const char* member;
        bool out_of_memory; // else its read fails
    };
    const Row rows[] = {
        {"a stored member whose read fails", "stored.txt", false},
        {"a packed member whose read fails", "packed.txt", false},
        {"a packed member whose decoder has no memory", "packed.txt", true},
        {"a frame list whose read fails", "list.ani", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        ASSERT_TRUE(open_with(data));
        File* member = the_container.find_member(row.member);
        ASSERT_EQ(member->stored, std::string(row.member) != "packed.txt");
        auto ask = [&] {
            if (member->type != FILE_ANI) return load(row.member) != FAILED;
            Image* picture = member->get_image();
            Image::release(picture);
            return picture != nullptr;
        };
        if (row.out_of_memory)
            fail_large_object = true;
        else
            fake.fail_read_number = fake.read_calls + 1;
        EXPECT_FALSE(ask());
        EXPECT_FALSE(fail_large_object) << "the decoder was not made";
        fail_large_object = false;
        EXPECT_TRUE(ask());
    }
}

TEST_F(FileTest, PictureMembersAreReadNoFurtherThanTheirHeadsTell) {
    // A page may name thousands of members that unpack to 64 MiB each: one that is no
    // picture, or one whose header its decoder would refuse, must cost its head only, and
    // so must one that makes no pixels now (a page asks for its size; or the total has no
    // room). Text behind the headers makes the members pack to hundreds of kilobytes, so
    // that what the decoder read of them shows how far they were unpacked.
    the_parameters.row_align = 1;
    the_parameters.bytes_per_pixel = 4;
    the_parameters.bgr = 1;
    PicturesTotal total(1u << 20); // a picture of 512 x 682 takes 1,396,736 bytes
    HeldTotal_new_screen(&pictures_total);
    const std::string text = prose(3u << 20);
    const std::string jpeg = make_jpeg(16, 8, 3, gradient_rgb(16, 8));
    struct Row {
        const char* name;
        std::string bytes;
        bool decode_now;
        std::string report; // "" when a picture is made, without its pixels
    };
    const Row rows[] = {
        {"notes.jpg", text, true, "Picture member 'notes.jpg' not shown: it is no JPEG picture"},
        {"notes.bmp", text, false,
         "Picture member 'notes.bmp' not shown: it is no BMP picture the reader reads (1, 4, 8 or 24 bits, "
         "all its rows in it)"},
        {"wide.bmp", bmp_with_rows(20000, 8, 1, text), true,
         "Picture member 'wide.bmp' not shown: 20000 x 8 pixels, more than the reader shows (16384 on an "
         "edge, 16777216 in all)"},
        {"big.bmp", bmp_with_rows(512, 682, 24, text), true, ""},
        {"fields.bmp",
         [&] {
             std::string bmp = solid_bmp(16, 8, 0x123456);
             put_u32(bmp, 30, 3);
             return bmp + text;
         }(),
         true,
         "Picture member 'fields.bmp' not shown: its BMP compression 3 at 24 bits is not read (only none, "
         "RLE8 "
         "at 8 bits and RLE4 at 4 bits are)"},
        {"page.jpg", jpeg + text, false, ""},
        {"far.jpg", jpeg_behind_segments(jpeg, 300000) + prose(3u << 20), false, ""},
    };
    std::vector<std::pair<std::string, std::string>> files;
    RarWriter stored;
    for (const Row& row : rows) {
        files.emplace_back(row.name, row.bytes);
        stored.stored(row.name, row.bytes);
    }
    const std::string plain = stored.end().bytes;
    const std::string packed = pack_with_tool(files, false);
    ASSERT_FALSE(packed.empty());
    for (bool compress : {true, false}) {
        reset();
        ASSERT_TRUE(open_with(compress ? packed : plain));
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (compress ? ", packed" : ", stored"));
            File* member = the_container.find_member(row.name);
            ASSERT_NE(member, nullptr);
            EXPECT_EQ(member->stored, !compress);
            fake.calls.clear();
            fake.reports.clear();
            // Asked for again and again, as a page, a theme or a frame list asks: said once,
            // read once.
            std::vector<Image*> asked;
            for (int ask = 0; ask < 3; ++ask)
                asked.push_back(member->get_image(row.decode_now));
            EXPECT_EQ(fake.count("open_file"), 1);
            EXPECT_LT(bytes_read(fake), member->packed_size / 2);
            EXPECT_FALSE(member->load_failed) << "refused for its use, not damaged";
            if (!row.report.empty()) {
                EXPECT_EQ(asked, std::vector<Image*>(3, nullptr));
                EXPECT_EQ(fake.reports, std::vector<std::string>{row.report});
                continue;
            }
            // Made without pixels, of its header's size.
            ASSERT_NE(asked[0], nullptr);
            EXPECT_EQ(asked, std::vector<Image*>(3, asked[0]));
            EXPECT_EQ(asked[0]->handle, nullptr);
            EXPECT_TRUE(fake.reports.empty());
            const bool fits = row.name != std::string("big.bmp");
            EXPECT_EQ(asked[0]->width, fits ? 16u : 512u);
            EXPECT_EQ(asked[0]->height, fits ? 8u : 682u);
            // Drawn, it is unpacked when the screen has room for it, up to the picture's end
            // and not through the text behind it; else not at all.
            fake.calls.clear();
            EXPECT_EQ(asked[0]->drawn() != nullptr, fits);
            if (fits)
                EXPECT_LT(bytes_read(fake), member->packed_size / 2);
            else
                EXPECT_EQ(bytes_read(fake), 0u);
            for (Image* picture : asked)
                Image::release(picture);
        }
    }
}

TEST_F(FileTest, PicturesWhoseHeadsAreTakenAreUnpackedWhole) {
    // Past the smallest window the decoder is run twice, for the head and then for the
    // whole member; a frame header past the first piece of that window is looked for in a
    // larger one; a member within it is looked at in its whole unpacking. Each gives the
    // picture of the whole member.
    the_parameters.row_align = 1;
    the_parameters.bytes_per_pixel = 4;
    the_parameters.bgr = 1;
    BmpSpec spec;
    spec.width = 600;
    spec.height = 400;
    for (int32_t y = 0; y < spec.height; ++y)
        for (int32_t x = 0; x < spec.width; ++x)
            spec.pixels.push_back(static_cast<uint32_t>(x * 0x010203 + y * 0x030201) & 0xFFFFFF);
    const std::string jpeg = make_jpeg(48, 32, 3, gradient_rgb(48, 32));
    // The frame's fields end 16 bytes short of the smallest window's end, past the first piece.
    const size_t edge = (256u << 10) - 16 - 7 - frame_offset(jpeg);
    const std::pair<std::string, std::string> files[] = {
        {"rows.bmp", make_bmp(spec)}, // 720,054 bytes
        {"small.jpg", jpeg_behind_segments(jpeg, 100000)},
        {"exif.jpg", jpeg_behind_segments(jpeg, 200000) + text_of(1u << 20)},
        {"edge.jpg", jpeg_behind_segments(jpeg, edge) + text_of(1u << 20)},
        {"far.jpg", jpeg_behind_segments(jpeg, 3u << 20) + text_of(1u << 20)},
        // A colour profile of a repeating pattern packs with a filter over a large block,
        // which the smallest window decodes wrong.
        {"icc.jpg", jpeg.substr(0, 2) + pattern_segments(0xE2, 300000) + jpeg.substr(2)},
    };
    ASSERT_TRUE(open_with(pack_with_tool({std::begin(files), std::end(files)}, false)));
    for (const auto& file : files) {
        SCOPED_TRACE(file.first);
        File* member = the_container.find_member(file.first.c_str());
        ASSERT_FALSE(member->stored);
        // The pixels the decoder makes of the member's bytes, read whole.
        std::vector<uint8_t> bytes(file.second.begin(), file.second.end());
        uint8_t* pixels = nullptr;
        uint32_t width = 0, height = 0;
        const bool is_jpeg = file.first.back() == 'g';
        ASSERT_TRUE(is_jpeg ? jpeg_decode(bytes.data(), uint32_t(bytes.size()), picture_layout(), false,
                                          &pixels, &width, &height)
                            : bmp_decode(bytes.data(), uint32_t(bytes.size()), picture_layout(), &pixels,
                                         &width, &height));
        const std::string expected(reinterpret_cast<char*>(pixels), size_t(width) * height * 4);
        delete[] pixels;
        Image* picture = member->get_image();
        ASSERT_NE(picture, nullptr);
        const FakeSystem::Picture& made = fake.pictures.at(reinterpret_cast<uintptr_t>(picture->handle));
        EXPECT_EQ(made.width, static_cast<int>(width));
        EXPECT_EQ(made.height, static_cast<int>(height));
        EXPECT_TRUE(made.pixels == expected);
        Image::release(picture);
    }
    EXPECT_TRUE(fake.reports.empty());
}

TEST_F(FileTest, ARunLengthCodedPictureIsReadToItsEndOfPicture) {
    // An 8-bit picture of runs and literals, an end of line after each row and an end of
    // picture after the last, as image editors write them, with text behind it: it shows
    // as the same picture uncompressed, and is unpacked no further than its runs.
    the_parameters.row_align = 1;
    the_parameters.bytes_per_pixel = 4;
    the_parameters.bgr = 1;
    BmpSpec spec;
    spec.width = 16;
    spec.height = 8;
    spec.bits = 8;
    for (uint32_t n = 0; n < 256; ++n)
        spec.palette.push_back((n * 0x3B1D07u + 0x102030u) & 0xFFFFFF);
    std::string runs;
    for (uint32_t row = 0; row < 8; ++row) {
        runs += std::string{8, char(row + 1), 0, 8};
        for (uint32_t x = 0; x < 8; ++x)
            runs += char(16 + row * 8 + x);
        runs += std::string(2, '\0');
    }
    runs += std::string{0, 1};
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            spec.pixels.push_back(x < 8 ? 8 - y : 16 + (7 - y) * 8 + x - 8);
    std::vector<uint8_t> plain = [&] {
        const std::string bmp = make_bmp(spec);
        return std::vector<uint8_t>(bmp.begin(), bmp.end());
    }();
    uint8_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(bmp_decode(plain.data(), uint32_t(plain.size()), picture_layout(), &pixels, &width, &height));
    const std::string expected(reinterpret_cast<char*>(pixels), size_t(width) * height * 4);
    delete[] pixels;
    const std::string member = make_rle_bmp(16, 8, 8, spec.palette, runs) + prose(3u << 20);
    for (bool compress : {true, false}) {
        SCOPED_TRACE(compress ? "packed" : "stored");
        reset();
        ASSERT_TRUE(open_with(pack_with_tool({{"runs.bmp", member}}, false, compress)));
        File* file = the_container.find_member("runs.bmp");
        fake.calls.clear();
        Image* picture = file->get_image();
        ASSERT_NE(picture, nullptr);
        const FakeSystem::Picture& made = fake.pictures.at(reinterpret_cast<uintptr_t>(picture->handle));
        EXPECT_EQ(made.width, 16);
        EXPECT_EQ(made.height, 8);
        EXPECT_TRUE(made.pixels == expected);
        EXPECT_LT(bytes_read(fake), (compress ? file->packed_size : member.size()) / 2);
        EXPECT_TRUE(fake.reports.empty());
        Image::release(picture);
    }
}

TEST_F(FileTest, TheHeadsOfOneScreenAreBounded) {
    // Frame headers behind megabytes of metadata are found, but the heads one screen walks
    // whole (a theme's pictures, a frame list's frames) are bounded: the picture that would pass the bound is not made on that screen, with
    // one line, nor are the ones after it, without another; on the next screen it is.
    the_parameters.row_align = 1;
    the_parameters.bytes_per_pixel = 4;
    the_parameters.bgr = 1;
    const uint64_t outer = picture_heads_limit;
    picture_heads_limit = 1u << 20;
    const std::string jpeg = make_jpeg(16, 8, 3, gradient_rgb(16, 8));
    const std::string far = jpeg_behind_segments(jpeg, 600000);
    for (bool compress : {true, false}) {
        SCOPED_TRACE(compress ? "packed" : "stored");
        reset();
        ASSERT_TRUE(
            open_with(pack_with_tool({{"a.jpg", far}, {"b.jpg", far}, {"c.jpg", far}}, false, compress)));
        HeldTotal_new_screen(&pictures_total);
        Image* first = member_picture("a.jpg");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->width, 16u);
        EXPECT_EQ(member_picture("b.jpg"), nullptr);
        EXPECT_EQ(member_picture("c.jpg"), nullptr);
        ASSERT_EQ(fake.reports.size(), 1u);
        EXPECT_EQ(
            fake.reports[0].rfind("Picture member 'b.jpg' not shown on this screen, nor the pictures after "
                                  "it: the heads of its pictures read ",
                                  0),
            0u);
        // One picture's head a screen, under this bound.
        for (const char* name : {"b.jpg", "c.jpg"}) {
            HeldTotal_new_screen(&pictures_total);
            Image* later = member_picture(name);
            ASSERT_NE(later, nullptr) << name;
            EXPECT_EQ(later->height, 8u);
            Image::release(later);
        }
        Image::release(first);
    }
    picture_heads_limit = outer;
}

TEST_F(FileTest, AnInputWaitingStopsTheUnpackingOfAPictureInASlice) {
    // A packed picture drawn in a slice while an input waits is not unpacked then: it stays
    // wanted, its bytes not blamed, and a later slice with no input makes it.
    the_parameters.row_align = 1;
    the_parameters.bytes_per_pixel = 4;
    the_parameters.bgr = 1;
    const std::string far = jpeg_behind_segments(make_jpeg(16, 8, 3, gradient_rgb(16, 8)), 600000);
    ASSERT_TRUE(open_with(pack_with_tool({{"a.jpg", far}}, false, true)));
    HeldTotal_new_screen(&pictures_total);
    Image* picture = member_picture("a.jpg");
    ASSERT_NE(picture, nullptr);
    const int opened = fake.count("open_file");
    fake.post_message(MSG_HELP, 0);
    // The decode itself would not look at the input: the unpacking alone stops.
    decode_slice.look_work = UINT64_MAX;
    DecodeSlice_begin(&decode_slice, FIRST_SLICE_MS);
    EXPECT_EQ(picture->drawn(), nullptr);
    EXPECT_TRUE(picture->arriving());
    EXPECT_EQ(fake.count("open_file"), opened + 1);
    DecodeSlice_end(&decode_slice);

    fake.posted.clear();
    DecodeSlice_begin(&decode_slice, LATER_SLICE_MS);
    EXPECT_NE(picture->drawn(), nullptr);
    EXPECT_FALSE(picture->arriving());
    DecodeSlice_stop(&decode_slice);
    EXPECT_TRUE(fake.reports.empty());
    Image::release(picture);
}

TEST_F(FileTest, AnInputWaitingStopsTheReadOfAStoredOrLoosePictureInASlice) {
    // As an unpacking does: a stored member or a file on disk read for a decode in a slice
    // while an input waits is read no further than its first piece, not blamed, and made by
    // a later slice with no input.
    the_parameters.row_align = 1;
    the_parameters.bytes_per_pixel = 4;
    the_parameters.bgr = 1;
    BmpSpec spec;
    spec.width = 512;
    spec.height = 512;
    spec.pixels.assign(512 * 512, 0x336699);
    const std::string bmp = make_bmp(spec);
    for (const bool loose : {false, true}) {
        SCOPED_TRACE(loose ? "a file on disk" : "a stored member");
        reset();
        RarMember on_disk;
        on_disk.name = "a.bmp"; // stored with PACK_SIZE 0: read from disk by name
        if (loose) fake.working["a.bmp"] = bmp;
        ASSERT_TRUE(open_with(loose ? RarWriter().member(on_disk).end().bytes
                                    : RarWriter().stored("a.bmp", bmp).end().bytes));
        HeldTotal_new_screen(&pictures_total);
        Image* picture = member_picture("a.bmp");
        ASSERT_NE(picture, nullptr);
        const std::vector<std::string> before = fake.calls_of({"read_file"});
        fake.post_message(MSG_HELP, 0);
        // The decode itself would not look at the input: the read alone stops.
        decode_slice.look_work = UINT64_MAX;
        DecodeSlice_begin(&decode_slice, FIRST_SLICE_MS);
        EXPECT_EQ(picture->drawn(), nullptr);
        EXPECT_TRUE(picture->arriving());
        uint64_t read = 0;
        const std::vector<std::string> reads = fake.calls_of({"read_file"});
        for (size_t n = before.size(); n < reads.size(); ++n)
            read += std::stoull(reads[n].substr(10));
        EXPECT_LT(read, bmp.size() / 4);
        DecodeSlice_end(&decode_slice);

        fake.posted.clear();
        DecodeSlice_begin(&decode_slice, LATER_SLICE_MS);
        EXPECT_NE(picture->drawn(), nullptr);
        EXPECT_FALSE(picture->arriving());
        DecodeSlice_stop(&decode_slice);
        EXPECT_TRUE(fake.reports.empty());
        Image::release(picture);
        decode_slice.look_work = SLICE_LOOK_WORK;
    }
}

TEST_F(FileTest, AnInputWaitingStopsTheHeadOfAPagePictureAndItsSlice) {
    // A page's picture whose head lies far in, asked while an input waits, is not walked
    // then nor refused: the page gets it when laid out again, and the slice ends, so the
    // page's other heads are not begun either.
    the_parameters.row_align = 1;
    the_parameters.bytes_per_pixel = 4;
    the_parameters.bgr = 1;
    const std::string far = jpeg_behind_segments(make_jpeg(16, 8, 3, gradient_rgb(16, 8)), 600000);
    ASSERT_TRUE(open_with(pack_with_tool({{"a.jpg", far}, {"b.jpg", far}}, false, true)));
    File* a = the_container.find_member("a.jpg");
    File* b = the_container.find_member("b.jpg");
    ASSERT_FALSE(a->stored);
    fake.post_message(MSG_HELP, 0);
    DecodeSlice_begin(&decode_slice, FIRST_SLICE_MS);
    bool deferred = false;
    EXPECT_EQ(a->picture_for_page(deferred), nullptr);
    EXPECT_TRUE(deferred);
    EXPECT_FALSE(DecodeSlice_open(&decode_slice)) << "the slice ends on the input";
    const int opened = fake.count("open_file");
    deferred = false;
    EXPECT_EQ(b->picture_for_page(deferred), nullptr);
    EXPECT_TRUE(deferred);
    EXPECT_EQ(fake.count("open_file"), opened) << "no further head is begun";
    DecodeSlice_end(&decode_slice);

    fake.posted.clear();
    DecodeSlice_begin(&decode_slice, LATER_SLICE_MS);
    deferred = false;
    Image* picture = a->picture_for_page(deferred);
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(deferred);
    EXPECT_EQ(picture->width, 16u);
    DecodeSlice_stop(&decode_slice);
    EXPECT_TRUE(fake.reports.empty());
    Image::release(picture);
}

TEST_F(FileTest, AMaskThatDoesNotFitItsPictureIsReadNoFurther) {
    // A mask is a 1-bit BMP of its picture's size; one of another size is refused from its
    // header, and the picture shows unmasked.
    the_parameters.row_align = 1;
    the_parameters.bytes_per_pixel = 4;
    the_parameters.bgr = 1;
    ASSERT_TRUE(open_with(pack_with_tool(
        {{"p.bmp", solid_bmp(8, 8, 0x123456)}, {"p.msk", bmp_with_rows(4096, 4096, 1, prose(2u << 20))}},
        false)));
    File* mask = the_container.find_member("p.msk");
    ASSERT_FALSE(mask->stored);
    fake.calls.clear();
    Image* picture = the_container.find_member("p.bmp")->get_image();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(fake.calls_of({"create_image"}), std::vector<std::string>{"create_image 8 8 nomask"});
    EXPECT_LT(bytes_read(fake), mask->packed_size / 2);
    Image::release(picture);
}

TEST_F(FileTest, SoundEffectsTheFrontEndWouldRefuseAreNotUnpacked) {
    // The front end says from an effect's format and size whether it would take it: with
    // sound effects off, or their total full, nothing is read; with room for less than
    // the effect, its first read alone. Either way the answer stands for the run.
    const std::string wav = make_wav(2, 22050, 16, 5000, std::string(5000, '\x10'));
    const std::string claims_more = make_wav(1, 8000, 8, 90000, std::string(600, '\x80'));
    const std::string stored = RarWriter().stored("s.wav", wav).stored("t.wav", claims_more).end().bytes;
    const std::string packed = pack_with_tool({{"s.wav", wav}, {"t.wav", claims_more}}, false);
    ASSERT_FALSE(packed.empty());
    struct Row {
        const char* label;
        bool effects;
        int64_t room;
        const char* name;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"sound effects off", false, INT64_MAX, "s.wav", {"sound_fits 0 0 0"}},
        {"the effects' total full", true, 0, "s.wav", {"sound_fits 0 0 0"}},
        {"room for less than the effect",
         true,
         4999,
         "s.wav",
         {"sound_fits 0 0 0", "read_file 4096", "sound_fits 5000 22050 3"}},
        {"room for the effect",
         true,
         5000,
         "s.wav",
         {"sound_fits 0 0 0", "read_file 4096", "sound_fits 5000 22050 3", "read_file 948",
          "load_sound 5000 22050 3"}},
        {"a data size past the member's end counts what is there",
         true,
         599,
         "t.wav",
         {"sound_fits 0 0 0", "read_file 644", "sound_fits 600 8000 0"}},
    };
    for (const Row& row : rows) {
        for (bool compress : {false, true}) {
            SCOPED_TRACE(std::string(row.label) + (compress ? ", packed" : ", stored"));
            reset();
            fake.sound_effects = row.effects;
            fake.sound_room = row.room;
            ASSERT_TRUE(open_with(compress ? packed : stored));
            File* member = the_container.find_member(row.name);
            fake.calls.clear();
            const bool sounds = row.calls.back().rfind("load_sound", 0) == 0;
            for (int ask = 0; ask < 3; ++ask)
                EXPECT_EQ(member->get_sound() != nullptr, sounds);
            if (compress) {
                // Packed, the decoder reads as it goes: only whether it read at all shows.
                std::vector<std::string> expected;
                for (const std::string& call : row.calls)
                    if (call.rfind("read_file", 0) != 0) expected.push_back(call);
                EXPECT_EQ(fake.calls_of({"sound_fits", "load_sound"}), expected);
                EXPECT_EQ(fake.count("read_file") > 0, row.calls.size() > 1);
            } else {
                EXPECT_EQ(fake.calls_of({"sound_fits", "read_file", "load_sound"}), row.calls);
            }
        }
    }
}

// Little-endian bytes of 16-bit samples, and of floats and doubles.
std::string s16_bytes(std::initializer_list<int16_t> values) {
    std::string out;
    for (int16_t v : values)
        out += le16(static_cast<uint16_t>(v));
    return out;
}

template <typename Float>
std::string float_bytes(std::initializer_list<Float> values) {
    std::string out;
    for (Float v : values) {
        char bytes[sizeof v];
        std::memcpy(bytes, &v, sizeof v);
        out.append(bytes, sizeof v);
    }
    return out;
}

// The sub-format GUID of every format that has a tag, after the tag's two bytes.
const std::string TAGGED_SUB_FORMAT("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);

// A WAVE_FORMAT_EXTENSIBLE `fmt ` body of that sub-format.
std::string extensible_format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                              const std::string& sub_format_tail = TAGGED_SUB_FORMAT) {
    return wav_format(0xFFFE, channels, rate, bits) + le16(22) + le16(bits) + le32(channels == 2 ? 3 : 4) +
           le16(tag) + sub_format_tail;
}

// The sub-format GUID of the Ambisonic B-format PCM and float samples, after the tag.
const std::string AMBISONIC_SUB_FORMAT("\x00\x00\x21\x07\xD3\x11\x86\x44\xC8\xC1\xCA\x00\x00\x00", 14);

// A plain `fmt ` body whose block align (and bytes a second) say frames of frame_bytes.
std::string framed_format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                          uint16_t frame_bytes) {
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * frame_bytes) + le16(frame_bytes) +
           le16(bits);
}

TEST_F(FileTest, WavEffectsAreReadFromTheirChunks) {
    // Writers put chunks in front of the samples, and store them in other encodings: the
    // front end gets 8- or 16-bit PCM, sized as it is asked about, or no sound and a line.
    const std::string s16 = s16_bytes({1000, -1000, 32767, -32768});
    const std::string u8("\x10\x80\xF0\x7F\x01", 5);
    const auto wav = [](const std::string& format, const std::string& before, const std::string& data) {
        return make_riff_wav(wav_chunk("fmt ", format) + before + wav_chunk("data", data));
    };
    const std::string mono16 = wav_format(1, 1, 44100, 16);
    const std::string list = wav_chunk("LIST", "INFO" + wav_chunk("ICMT", std::string(3000, 'c')));
    const auto unplayed = [](int format, int bits, int channels) {
        return "its WAV samples are of format " + std::to_string(format) + ", " + std::to_string(bits) +
               " bits, " + std::to_string(channels) +
               " channel(s); effects play PCM of 1 to 32 bits and float, in 1 or 2 channels";
    };
    const auto unframed = [](int frame_bytes, int channels, int bits) {
        return "its WAV block align of " + std::to_string(frame_bytes) + " bytes holds no frame of " +
               std::to_string(channels) + " sample(s) of " + std::to_string(bits) + " bits";
    };
    // Two stereo frames of 24-bit samples in four bytes each, held in their high bytes.
    const std::string contained24("\x00\x56\x34\x12\x00\xBA\xDC\xFE\x00\x00\x00\x80\x00\xFF\xFF\x7F", 16);
    const std::string no_chunks = "it has no WAV format chunk and data chunk after it";
    struct Row {
        const char* label;
        std::string member;
        std::string played; // the bytes load_sound gets
        int rate;
        int flags;
        std::string refused; // what the one line says after the member's name, or "" when played
    };
    const Row rows[] = {
        {"canonical 16-bit stereo", make_wav(2, 22050, 16, 8, s16), s16, 22050, 3, ""},
        {"canonical 8-bit claiming more than it has", make_wav(1, 8000, 8, 900, u8), u8, 8000, 0, ""},
        {"8-bit with a fact chunk", wav(wav_format(1, 1, 11025, 8), wav_chunk("fact", le32(5)), u8), u8,
         11025, 0, ""},
        {"a LIST chunk", wav(mono16, list, s16), s16, 44100, 2, ""},
        {"a PAD chunk", wav(mono16, wav_chunk("PAD ", std::string(4052, '\0')), s16), s16, 44100, 2, ""},
        {"an odd-sized chunk, padded", wav(mono16, wav_chunk("note", "abc"), s16), s16, 44100, 2, ""},
        {"a format of 18 bytes", wav(mono16 + le16(0), "", s16), s16, 44100, 2, ""},
        {"extensible 16-bit", wav(extensible_format(1, 2, 48000, 16), "", s16), s16, 48000, 3, ""},
        {"24-bit, a partial frame left out",
         wav(wav_format(1, 1, 22050, 24), "", std::string("\x56\x34\x12\xBA\xDC\xFE\x01\x02", 8)),
         s16_bytes({0x1234, -292}), 22050, 2, ""},
        {"extensible 24-bit", wav(extensible_format(1, 1, 22050, 24), "", std::string("\x56\x34\x12", 3)),
         s16_bytes({0x1234}), 22050, 2, ""},
        {"32-bit stereo",
         wav(wav_format(1, 2, 8000, 32), "", std::string("\x78\x56\x34\x12\x00\x00\x00\x80", 8)),
         s16_bytes({0x1234, -32768}), 8000, 3, ""},
        {"float, clipped, NaN silent",
         wav(wav_format(3, 1, 44100, 32), list, float_bytes<float>({0.5f, -1.0f, 2.0f, NAN, -0.25f})),
         s16_bytes({16384, -32768, 32767, 0, -8192}), 44100, 2, ""},
        {"extensible double", wav(extensible_format(3, 1, 44100, 64), "", float_bytes<double>({0.5, -0.5})),
         s16_bytes({16384, -16384}), 44100, 2, ""},
        {"Ambisonic B-format 24-bit stereo",
         wav(extensible_format(1, 2, 48000, 24, AMBISONIC_SUB_FORMAT), "",
             std::string("\x56\x34\x12\xBA\xDC\xFE", 6)),
         s16_bytes({0x1234, -292}), 48000, 3, ""},
        {"Ambisonic B-format float",
         wav(extensible_format(3, 1, 44100, 32, AMBISONIC_SUB_FORMAT), "",
             float_bytes<float>({0.5f, -0.25f})),
         s16_bytes({16384, -8192}), 44100, 2, ""},
        {"24-bit stereo in frames of 8 bytes, a partial frame left out",
         wav(framed_format(1, 2, 44100, 24, 8), "", contained24 + "\x01\x02\x03"),
         s16_bytes({0x1234, -292, -32768, 32767}), 44100, 3, ""},
        {"extensible 24 bits in 32", wav(extensible_format(1, 2, 44100, 32), "", contained24),
         s16_bytes({0x1234, -292, -32768, 32767}), 44100, 3, ""},
        {"12-bit mono in frames of 3 bytes",
         wav(framed_format(1, 1, 8000, 12, 3), "", std::string("\x00\x30\x12\x00\xF0\xFF", 6)),
         s16_bytes({0x1230, -16}), 8000, 2, ""},
        {"24-bit stereo in frames of 7 bytes", wav(framed_format(1, 2, 44100, 24, 7), "", contained24), "", 0,
         0, unframed(7, 2, 24)},
        {"24-bit mono in frames of 8 bytes", wav(framed_format(1, 1, 44100, 24, 8), "", contained24), "", 0,
         0, unframed(8, 1, 24)},
        {"16-bit stereo in frames of 2 bytes", wav(framed_format(1, 2, 44100, 16, 2), "", s16), "", 0, 0,
         unframed(2, 2, 16)},
        {"16-bit mono, block align 0", wav(framed_format(1, 1, 44100, 16, 0), "", s16), "", 0, 0,
         unframed(0, 1, 16)},
        {"8-bit mono in frames of 2 bytes", wav(framed_format(1, 1, 8000, 8, 2), "", u8 + "x"), "", 0, 0,
         unframed(2, 1, 8)},
        {"float mono in frames of 8 bytes",
         wav(framed_format(3, 1, 44100, 32, 8), "", float_bytes<double>({0.5})), "", 0, 0,
         unframed(8, 1, 32)},
        {"MS-ADPCM", wav(wav_format(2, 1, 22050, 4) + le16(32) + std::string(32, '\x07'), "", s16), "", 0, 0,
         unplayed(2, 4, 1)},
        {"IMA-ADPCM",
         wav(wav_format(0x11, 2, 22050, 4) + le16(2) + le16(505), wav_chunk("fact", le32(9)), s16), "", 0, 0,
         unplayed(17, 4, 2)},
        {"A-law", wav(wav_format(6, 1, 8000, 8) + le16(0), "", u8), "", 0, 0, unplayed(6, 8, 1)},
        {"six channels", wav(wav_format(1, 6, 48000, 16), "", s16), "", 0, 0, unplayed(1, 16, 6)},
        {"extensible of no tag's sub-format",
         wav(extensible_format(1, 1, 48000, 16, std::string(14, '\x55')), "", s16), "", 0, 0,
         unplayed(65534, 16, 1)},
        {"a chunk past the member's end", wav(mono16, "LIST" + le32(0x7FFFFFFF), s16), "", 0, 0, no_chunks},
        {"a chunk size that wraps in 32 bits", wav(mono16, "JUNK" + le32(0xFFFFFFF8u), s16), "", 0, 0,
         no_chunks},
        {"data before its format", make_riff_wav(wav_chunk("data", s16) + wav_chunk("fmt ", mono16)), "", 0,
         0, no_chunks},
        {"a format of 14 bytes", wav(mono16.substr(0, 14), "", s16), "", 0, 0, no_chunks},
        {"shorter than a header", "RIFF", "", 0, 0, no_chunks},
        {"data past the head's limit", wav(mono16, wav_chunk("JUNK", std::string(WAV_HEAD_LIMIT, '\0')), s16),
         "", 0, 0, "no WAV data chunk within its first 1048576 bytes"},
    };
    std::vector<std::pair<std::string, std::string>> members;
    for (const Row& row : rows)
        members.emplace_back("w" + std::to_string(members.size()) + ".wav", row.member);
    for (bool compress : {false, true}) {
        reset();
        const std::string data = pack_with_tool(members, false, compress);
        ASSERT_FALSE(data.empty());
        ASSERT_TRUE(open_with(data));
        for (size_t i = 0; i < members.size(); ++i) {
            const Row& row = rows[i];
            const std::string& name = members[i].first;
            SCOPED_TRACE(std::string(row.label) + (compress ? ", packed" : ", stored"));
            File* member = the_container.find_member(name.c_str());
            ASSERT_NE(member, nullptr);
            fake.calls.clear();
            fake.reports.clear();
            SampleHandle sample = nullptr;
            for (int ask = 0; ask < 2; ++ask)
                sample = member->get_sound();
            if (!row.refused.empty()) {
                EXPECT_EQ(sample, nullptr);
                EXPECT_EQ(fake.count("load_sound"), 0);
                EXPECT_EQ(fake.reports,
                          std::vector<std::string>{"Sound member '" + name + "' not played: " + row.refused});
                continue;
            }
            ASSERT_NE(sample, nullptr);
            EXPECT_TRUE(fake.reports.empty());
            const FakeSystem::Sample& made = fake.samples.at(reinterpret_cast<uintptr_t>(sample));
            EXPECT_EQ(made.data, row.played);
            EXPECT_EQ(made.rate, row.rate);
            EXPECT_EQ(made.flags, row.flags);
            // The front end was asked about what it then converts.
            const std::string said = std::to_string(row.played.size()) + " " + std::to_string(row.rate) +
                                     " " + std::to_string(row.flags);
            EXPECT_EQ(
                fake.calls_of({"sound_fits", "load_sound"}),
                (std::vector<std::string>{"sound_fits 0 0 0", "sound_fits " + said, "load_sound " + said}));
        }
    }
}

TEST_F(FileTest, TextFilesLoadMembers) {
    RarMember broken;
    broken.name = "broken.txt";
    broken.data = "x";
    broken.crc = 0;
    ASSERT_TRUE(open_with(RarWriter().stored("frames\\a.ani", "1-2 a.bmp\r\n").member(broken).end().bytes));
    TextFile frames;
    frames.load_member("frames/a.ani");
    ASSERT_TRUE(frames.loaded);
    char* line = nullptr;
    ASSERT_TRUE(frames.read_line(line));
    EXPECT_STREQ(line, "1-2 a.bmp");
    EXPECT_FALSE(frames.read_line(line));
    delete[] line;
    for (const char* name : {"missing.ani", "broken.txt"}) {
        TextFile text;
        text.load_member(name);
        EXPECT_FALSE(text.loaded) << name;
    }
}

} // namespace
