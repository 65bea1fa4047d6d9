// The caps an Ogg Vorbis song is held to before vorbisfile opens it: real songs pass,
// each cap holds at its number and refuses one past it, and the sound system plays no
// song past one, from memory or from a file, and says so.
#include <gtest/gtest.h>

#include "FrontTestSupport.h"
#include "OggCheck.h"
#include "Sound.h"
#include "SoundWriter.h"

#include <SDL.h>
#include <ogg/ogg.h>

#include <string>
#include <vector>

using namespace fronttest;

namespace {

// A codebook as a setup header states it; nothing in it needs to decode.
struct Book {
    long entries;
    bool ordered = true;
    bool sparse = false;
    int mapping = 0; // 0 none, 1 lattice, 2 one value per entry and dimension
    long dim = 1;
};

int bitsOf(long value) {
    int bits = 0;
    for (; value > 0; value >>= 1)
        bits++;
    return bits;
}

std::string packetBytes(oggpack_buffer* bits) {
    std::string bytes(reinterpret_cast<const char*>(oggpack_get_buffer(bits)),
                      static_cast<size_t>(oggpack_bytes(bits)));
    oggpack_writeclear(bits);
    return bytes;
}

void writeHeaderStart(oggpack_buffer* bits, int type) {
    oggpack_write(bits, static_cast<unsigned long>(type), 8);
    for (char c : std::string("vorbis"))
        oggpack_write(bits, static_cast<unsigned char>(c), 8);
}

// The setup header: the books, then the least that libvorbis takes for the rest (one
// floor of type 1, one residue, one mapping and one mode).
std::string setupHeader(const std::vector<Book>& books) {
    oggpack_buffer bits;
    oggpack_writeinit(&bits);
    writeHeaderStart(&bits, 5);
    oggpack_write(&bits, books.size() - 1, 8);
    for (const Book& book : books) {
        oggpack_write(&bits, 0x564342, 24);
        oggpack_write(&bits, static_cast<unsigned long>(book.dim), 16);
        oggpack_write(&bits, static_cast<unsigned long>(book.entries), 24);
        oggpack_write(&bits, book.ordered ? 1 : 0, 1);
        const int length = bitsOf(book.entries - 1) > 0 ? bitsOf(book.entries - 1) : 1;
        if (book.ordered) {
            // One run of every entry, at a length whose codes are enough for them.
            oggpack_write(&bits, static_cast<unsigned long>(length - 1), 5);
            oggpack_write(&bits, static_cast<unsigned long>(book.entries), bitsOf(book.entries));
        } else {
            oggpack_write(&bits, book.sparse ? 1 : 0, 1);
            for (long i = 0; i < book.entries; i++) {
                if (book.sparse) oggpack_write(&bits, 1, 1);
                oggpack_write(&bits, static_cast<unsigned long>(length - 1), 5);
            }
        }
        oggpack_write(&bits, static_cast<unsigned long>(book.mapping), 4);
        if (book.mapping != 0) {
            oggpack_write(&bits, 0, 32);
            oggpack_write(&bits, 0, 32);
            oggpack_write(&bits, 0, 4); // one bit a value
            oggpack_write(&bits, 0, 1);
            const long values = book.mapping == 1 ? book.entries : book.entries * book.dim; // dim 1 lattices
            for (long i = 0; i < values; i++)
                oggpack_write(&bits, 0, 1);
        }
    }
    const std::pair<unsigned long, int> rest[] = {
        {0, 6}, {0, 16},                                    // one time slot
        {0, 6}, {1, 16}, {0, 5},  {0, 2},  {8, 4},          // one floor 1, no partitions
        {0, 6}, {0, 16}, {0, 24}, {0, 24}, {0, 24},         // one residue 0
        {0, 6}, {0, 8},  {0, 3},  {0, 1},                   //   one partition, book 0
        {0, 6}, {0, 16}, {0, 1},  {0, 1},  {0, 2},  {0, 8}, // one mapping
        {0, 8}, {0, 8},                                     //   floor 0, residue 0
        {0, 6}, {0, 1},  {0, 16}, {0, 16}, {0, 8},  {1, 1}, // one mode, the framing bit
    };
    for (const auto& field : rest)
        oggpack_write(&bits, field.first, field.second);
    return packetBytes(&bits);
}

void appendPages(ogg_stream_state* stream, std::string& out) {
    ogg_page page;
    while (ogg_stream_flush(stream, &page)) {
        out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    }
}

void packetIn(ogg_stream_state* stream, const std::string& bytes, long number, bool last = false) {
    ogg_packet packet = {};
    packet.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    packet.bytes = static_cast<long>(bytes.size());
    packet.b_o_s = number == 0;
    packet.e_o_s = last;
    packet.granulepos = number < 3 ? 0 : 128 * (number - 2);
    packet.packetno = number;
    ogg_stream_packetin(stream, &packet);
}

// A Vorbis stream of 44.1 kHz stereo with these books, a vendor of that text followed by
// that many empty comments, and one silent audio packet, each header on pages of its own.
std::string craftedVorbis(const std::vector<Book>& books, int serial = 1, const std::string& vendor = "",
                          unsigned long comments = 0) {
    oggpack_buffer bits;
    oggpack_writeinit(&bits);
    writeHeaderStart(&bits, 1);
    const std::pair<unsigned long, int> identification[] = {{0, 32}, {2, 8}, {44100, 32}, {0, 32}, {0, 32},
                                                            {0, 32}, {8, 4}, {11, 4},     {1, 1}};
    for (const auto& field : identification)
        oggpack_write(&bits, field.first, field.second);
    const std::string identificationHeader = packetBytes(&bits);
    oggpack_writeinit(&bits);
    writeHeaderStart(&bits, 3);
    oggpack_write(&bits, vendor.size(), 32);
    for (char c : vendor)
        oggpack_write(&bits, static_cast<unsigned char>(c), 8);
    oggpack_write(&bits, comments, 32);
    for (unsigned long i = 0; i < comments; i++)
        oggpack_write(&bits, 0, 32);
    oggpack_write(&bits, 1, 1);
    const std::string commentHeader = packetBytes(&bits);

    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    std::string out;
    packetIn(&stream, identificationHeader, 0);
    appendPages(&stream, out);
    packetIn(&stream, commentHeader, 1);
    appendPages(&stream, out);
    packetIn(&stream, setupHeader(books), 2);
    appendPages(&stream, out);
    packetIn(&stream, std::string(1, '\0'), 3, true);
    appendPages(&stream, out);
    ogg_stream_clear(&stream);
    return out;
}

std::vector<Book> books(size_t count, Book book) {
    return std::vector<Book>(count, book);
}

// Links of one small book each, one after the other: a chained song of that many streams.
std::string chainedLinks(int count) {
    std::string song;
    for (int serial = 1; serial <= count; serial++)
        song += craftedVorbis({Book{2}}, serial);
    return song;
}

std::string repeated(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; i++)
        out += text;
    return out;
}

std::string zeros(int64_t count) {
    return std::string(static_cast<size_t>(count), '\0');
}

// Stand-ins for pages, 32 bytes apart, each claiming a body of some 64 KiB that never
// checks: a capture every libogg search must test at the cost of a page.
std::string fakePages(int count) {
    std::string unit = "OggS" + std::string(22, '\0') + std::string(1, '\xff') + std::string(5, '\xff');
    return repeated(unit, count);
}

const Book LARGEST = {MAX_VORBIS_BOOK_ENTRIES};
const Book PAST_LARGEST = {MAX_VORBIS_BOOK_ENTRIES + 1};

} // namespace

TEST(OggCheck, RealSongsAndDataThatIsNoOggStayWithinTheCaps) {
    const std::vector<int16_t> mono = make_tone(440, 11025, 1, 0.3);
    const std::vector<int16_t> stereo = make_tone(440, 44100, 2, 0.3);
    const std::string chained = make_ogg(2, 44100, stereo, 0.5f, 1) + make_ogg(1, 11025, mono, 0.1f, 2) +
                                make_ogg(2, 44100, stereo, 1.0f, 3);
    const struct {
        const char* what;
        std::string song;
    } rows[] = {
        {"mono at 11025 Hz", make_ogg(1, 11025, mono, 0.1f)},
        {"stereo at 44.1 kHz, quality 0.5 (the most books)", make_ogg(2, 44100, stereo, 0.5f)},
        {"three chained streams", chained},
        {"a song cut off inside a page", chained.substr(0, chained.size() - 100)},
        {"a module", make_tiny_mod()},
        {"nothing", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(checkOggSong(row.song.data(), row.song.size()), OGG_WITHIN_BOUNDS);
    }
}

TEST(OggCheck, EachCapHoldsAtItsNumberAndRefusesOnePast) {
    const std::string song = make_ogg(2, 44100, make_tone(440, 44100, 2, 0.3), 0.1f);
    const int64_t perBook = MAX_VORBIS_BOOK_ENTRIES;
    const size_t booksAtTotal =
        static_cast<size_t>(MAX_VORBIS_BOOK_TOTAL / perBook); // 256, all libvorbis takes
    Book lattice = LARGEST;
    lattice.mapping = 1;
    Book unordered = PAST_LARGEST;
    unordered.ordered = false;
    Book sparse = unordered;
    sparse.sparse = true;
    std::vector<Book> pastTotal = books(booksAtTotal - 1, LARGEST);
    pastTotal.push_back(lattice); // its values count too
    const struct {
        const char* what;
        std::string song;
        OggVerdict verdict;
    } rows[] = {
        {"a book at the cap", craftedVorbis({LARGEST}), OGG_WITHIN_BOUNDS},
        {"a book past it, its lengths in order", craftedVorbis({LARGEST, PAST_LARGEST}), OGG_BOOK_TOO_LARGE},
        {"a book past it, every length given", craftedVorbis({unordered}), OGG_BOOK_TOO_LARGE},
        {"a book past it, lengths of the used entries", craftedVorbis({sparse}), OGG_BOOK_TOO_LARGE},
        {"books at the total", craftedVorbis(books(booksAtTotal, LARGEST)), OGG_WITHIN_BOUNDS},
        {"books past the total by a lattice's values", craftedVorbis(pastTotal), OGG_BOOKS_TOO_LARGE},
        {"the books of two chained streams past the total",
         craftedVorbis(books(booksAtTotal / 2, LARGEST), 1) +
             craftedVorbis(books(booksAtTotal / 2 + 1, LARGEST), 2),
         OGG_BOOKS_TOO_LARGE},
        {"streams at the cap", chainedLinks(MAX_OGG_STREAMS), OGG_WITHIN_BOUNDS},
        {"streams past it", chainedLinks(MAX_OGG_STREAMS + 1), OGG_TOO_MANY_STREAMS},
        {"comments at the cap", craftedVorbis({Book{2}}, 1, "", MAX_VORBIS_COMMENTS), OGG_WITHIN_BOUNDS},
        {"comments past it", craftedVorbis({Book{2}}, 1, "", MAX_VORBIS_COMMENTS + 1), OGG_TOO_MANY_COMMENTS},
        {"captures inside a page at the cap",
         craftedVorbis({Book{2}}, 1, repeated("OggS", MAX_OGG_STRAY_CAPTURES)), OGG_WITHIN_BOUNDS},
        {"captures inside a page past it",
         craftedVorbis({Book{2}}, 1, repeated("OggS", MAX_OGG_STRAY_CAPTURES + 1)),
         OGG_TOO_MANY_STRAY_CAPTURES},
        {"captures behind the song past it", song + repeated("OggS", MAX_OGG_STRAY_CAPTURES + 1),
         OGG_TOO_MANY_STRAY_CAPTURES},
        {"a megabyte of pages that never check behind the song", song + fakePages(1 << 15),
         OGG_TOO_MANY_STRAY_CAPTURES},
        {"bytes of no page behind the song at the cap", song + zeros(MAX_OGG_STRAY_BYTES), OGG_WITHIN_BOUNDS},
        {"bytes of no page behind the song past it", song + zeros(MAX_OGG_STRAY_BYTES + 1),
         OGG_TOO_MANY_STRAY_BYTES},
        {"bytes of no page before, between and behind pages past it",
         zeros(1000) + chainedLinks(1) + zeros(MAX_OGG_STRAY_BYTES - 1020) + chainedLinks(1) + "OggS" +
             std::string(30, 'x'),
         OGG_TOO_MANY_STRAY_BYTES},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(checkOggSong(row.song.data(), row.song.size()), row.verdict);
        // Fed in pieces, as a file is read, the verdict is the same.
        OggCheck pieces;
        for (size_t at = 0; at < row.song.size(); at += 1000)
            pieces.feed(row.song.data() + at, std::min<size_t>(1000, row.song.size() - at));
        EXPECT_EQ(pieces.finish(), row.verdict);
    }
}

class OggCapsTest : public ::testing::Test {
protected:
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
};

// With the streams, comments and stray bytes a song may have lowered, as the sound system's caps are
// given: a song at each cap plays, one past it is not played from memory or from a file,
// with one line naming it.
TEST_F(OggCapsTest, ASongPastACapIsNotPlayedFromMemoryOrFromAFileAndIsSaid) {
    OggCaps caps;
    caps.streams = 8;
    caps.comments = 16;
    caps.strayBytes = 4096;
    const std::string real = make_ogg(2, 44100, make_tone(440, 44100, 2, 0.3), 0.1f);
    const auto past = [](const char* what, long long cap) { return std::to_string(cap) + " " + what; };
    const struct {
        const char* what;
        std::string song;
        std::string line; // after "Song '<name>' not played: more than the "; empty: it plays
    } rows[] = {
        {"a real song", real, ""},
        {"a book at the cap", craftedVorbis({LARGEST}), ""},
        {"streams at the cap", chainedLinks(caps.streams), ""},
        {"comments at the cap", craftedVorbis({Book{2}}, 1, "", static_cast<unsigned long>(caps.comments)),
         ""},
        {"a book past the cap", craftedVorbis({PAST_LARGEST}),
         past("entries in one Vorbis codebook", caps.bookEntries)},
        {"streams past the cap", chainedLinks(caps.streams + 1), past("logical streams", caps.streams)},
        {"pages that never check", real + fakePages(caps.strayCaptures + 1),
         past("\"OggS\" captures that start no page", caps.strayCaptures)},
        {"bytes of no page behind the song", real + zeros(caps.strayBytes + 1),
         past("bytes outside its pages", caps.strayBytes)},
        {"comments past the cap",
         craftedVorbis({Book{2}}, 1, "", static_cast<unsigned long>(caps.comments) + 1),
         past("comments in one Vorbis stream", caps.comments)},
    };
    TempDir dir;
    DumbAndOgg sound(44100, caps);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = dir / "song.ogg";
        writeFile(path, row.song);
        const std::string tail =
            row.line.empty() ? "" : " not played: more than the " + row.line + " a song may have\n";
        bool played = true;
        EXPECT_EQ(captureStderr([&] {
                      played = sound.playSongMemory("x.ogg", row.song.data(),
                                                    static_cast<int32_t>(row.song.size()), false);
                  }),
                  row.line.empty() ? "" : "Song 'x.ogg'" + tail);
        EXPECT_EQ(played, row.line.empty());
        EXPECT_EQ(captureStderr([&] { played = sound.playSongFile(path.c_str(), false); }),
                  row.line.empty() ? "" : "Song '" + path + "'" + tail);
        EXPECT_EQ(played, row.line.empty());
    }
}
