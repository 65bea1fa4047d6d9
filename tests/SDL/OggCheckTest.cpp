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

// The values a lattice book stores: the largest v whose power dim is at most entries.
long latticeValues(long entries, long dim) {
    for (long v = 1;; v++) {
        long power = 1;
        for (long i = 0; i < dim; i++) {
            if (power > entries / (v + 1)) return v;
            power *= v + 1;
        }
    }
}

// A setup header: the books, then as many floors (type 1, no partitions), residues (of
// that many partitions, classified by that book) and mappings (the n-th on the n-th floor
// and residue), and the mode, which libvorbis takes; without the framing bit it refuses
// the whole header.
struct VorbisSetup {
    std::vector<Book> books; // none: one book of two entries
    int parts = 1;
    long partitions = 1;
    long groupBook = 0;
    bool framed = true;
    unsigned long channels = 2; // of the identification header; libvorbis refuses none
};

std::string setupHeader(const VorbisSetup& setup) {
    oggpack_buffer bits;
    oggpack_writeinit(&bits);
    writeHeaderStart(&bits, 5);
    std::vector<Book> books = setup.books;
    if (books.empty()) books.push_back(Book{2});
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
            const long values =
                book.mapping == 1 ? latticeValues(book.entries, book.dim) : book.entries * book.dim;
            for (long i = 0; i < values; i++)
                oggpack_write(&bits, 0, 1);
        }
    }
    const unsigned long last = static_cast<unsigned long>(setup.parts - 1);
    oggpack_write(&bits, 0, 6); // one time slot
    oggpack_write(&bits, 0, 16);
    oggpack_write(&bits, last, 6);
    for (int i = 0; i < setup.parts; i++) {
        const std::pair<unsigned long, int> floor[] = {{1, 16}, {0, 5}, {0, 2}, {8, 4}};
        for (const auto& field : floor)
            oggpack_write(&bits, field.first, field.second);
    }
    oggpack_write(&bits, last, 6);
    for (int i = 0; i < setup.parts; i++) {
        const std::pair<unsigned long, int> residue[] = {
            {0, 16}, {0, 24}, {0, 24}, {0, 24}, {static_cast<unsigned long>(setup.partitions - 1), 6},
            {static_cast<unsigned long>(setup.groupBook), 8}};
        for (const auto& field : residue)
            oggpack_write(&bits, field.first, field.second);
        for (long j = 0; j < setup.partitions; j++)
            oggpack_write(&bits, 0, 3 + 1); // no stages
    }
    oggpack_write(&bits, last, 6);
    for (int i = 0; i < setup.parts; i++) {
        const std::pair<unsigned long, int> mapping[] = {
            {0, 16}, {0, 1}, {0, 1}, {0, 2}, {0, 8}, {static_cast<unsigned long>(i), 8},
            {static_cast<unsigned long>(i), 8}};
        for (const auto& field : mapping)
            oggpack_write(&bits, field.first, field.second);
    }
    const std::pair<unsigned long, int> mode[] = {{0, 6}, {0, 1}, {0, 16}, {0, 16}, {0, 8}};
    for (const auto& field : mode)
        oggpack_write(&bits, field.first, field.second);
    oggpack_write(&bits, setup.framed ? 1 : 0, 1);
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

// The pages of a Vorbis stream of 44.1 kHz stereo with this setup, a vendor of that text
// followed by that many empty comments, and one silent audio packet: the identification,
// comment and setup headers each on pages of their own, then the audio page.
std::vector<std::string> streamPages(const VorbisSetup& setup, int serial = 1, const std::string& vendor = "",
                                     unsigned long comments = 0) {
    oggpack_buffer bits;
    oggpack_writeinit(&bits);
    writeHeaderStart(&bits, 1);
    const std::pair<unsigned long, int> identification[] = {
        {0, 32}, {setup.channels, 8}, {44100, 32}, {0, 32}, {0, 32}, {0, 32}, {8, 4}, {11, 4}, {1, 1}};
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
    std::vector<std::string> pages;
    const std::string packets[] = {identificationHeader, commentHeader, setupHeader(setup), std::string(1, '\0')};
    for (long number = 0; number < 4; number++) {
        packetIn(&stream, packets[number], number, number == 3);
        std::string page;
        appendPages(&stream, page);
        pages.push_back(page);
    }
    ogg_stream_clear(&stream);
    return pages;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts)
        out += part;
    return out;
}

std::string craftedStream(const VorbisSetup& setup, int serial = 1) {
    return joined(streamPages(setup, serial));
}

std::string craftedVorbis(const std::vector<Book>& books, int serial = 1, const std::string& vendor = "",
                          unsigned long comments = 0) {
    VorbisSetup setup;
    setup.books = books;
    return joined(streamPages(setup, serial, vendor, comments));
}

// The pages of a stream of another codec: a beginning page whose packet is no Vorbis
// header, then that many more of a byte each.
std::vector<std::string> otherPages(int serial, int more = 1) {
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    std::vector<std::string> pages(static_cast<size_t>(more) + 1);
    packetIn(&stream, "\x80theora", 0);
    appendPages(&stream, pages[0]);
    for (int i = 1; i <= more; i++) {
        packetIn(&stream, "f", i + 2, i == more);
        appendPages(&stream, pages[static_cast<size_t>(i)]);
    }
    ogg_stream_clear(&stream);
    return pages;
}

// A song of one link: a Vorbis stream and another, whose pages of that many frames follow
// the Vorbis stream's last.
std::string trailedBy(int pages) {
    const std::vector<std::string> vorbis = streamPages(VorbisSetup(), 1);
    std::vector<std::string> other = otherPages(2, pages);
    other.insert(other.begin() + 1, vorbis.begin() + 1, vorbis.end());
    return vorbis[0] + joined(other);
}

// The song with every page's serial number changed, as a song encoded once and chained
// with itself under new numbers.
std::string withSerial(std::string ogg, int serial) {
    for (size_t at = 0; at + 27 <= ogg.size();) {
        ogg_page page;
        page.header = reinterpret_cast<unsigned char*>(&ogg[at]);
        page.header_len = 27 + static_cast<Uint8>(ogg[at + 26]);
        page.body = page.header + page.header_len;
        page.body_len = 0;
        for (long i = 0; i < page.header_len - 27; i++)
            page.body_len += page.header[27 + i];
        for (int i = 0; i < 4; i++)
            page.header[14 + i] = static_cast<unsigned char>(serial >> (8 * i));
        ogg_page_checksum_set(&page);
        at += static_cast<size_t>(page.header_len + page.body_len);
    }
    return ogg;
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
    Book unordered = PAST_LARGEST;
    unordered.ordered = false;
    Book sparse = unordered;
    sparse.sparse = true;
    const struct {
        const char* what;
        std::string song;
        OggVerdict verdict;
    } rows[] = {
        {"a book at the cap", craftedVorbis({LARGEST}), OGG_WITHIN_BOUNDS},
        {"a book past it, its lengths in order", craftedVorbis({LARGEST, PAST_LARGEST}), OGG_BOOK_TOO_LARGE},
        {"a book past it, every length given", craftedVorbis({unordered}), OGG_BOOK_TOO_LARGE},
        {"a book past it, lengths of the used entries", craftedVorbis({sparse}), OGG_BOOK_TOO_LARGE},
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
        {"pages of another stream after the Vorbis stream's at the cap", trailedBy(MAX_OGG_TRAILING_PAGES),
         OGG_WITHIN_BOUNDS},
        {"pages of another stream after the Vorbis stream's past it", trailedBy(MAX_OGG_TRAILING_PAGES + 1),
         OGG_TOO_MANY_TRAILING_PAGES},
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

// libvorbis holds the setup of every stream of a song while it plays, each stream's
// codebooks as decoding tables once it has played, and the decoding state of its floors
// and residues only while it plays. Chains of hundreds of real streams stay far below the
// total; setups of a few bytes that state huge tables, and chains of them, do not.
TEST(OggCheck, TheSetupsLibvorbisHoldsAreCountedAsItHoldsThem) {
    const std::string song = make_ogg(2, 44100, make_tone(440, 44100, 2, 0.05), 0.3f);
    std::string realChain;
    for (int serial = 1; serial <= 300; serial++)
        realChain += withSerial(song, serial);
    // A lattice book of the most entries and 511 dimensions: 33 MB of decoding tables
    // from a few bytes.
    const Book wide = {MAX_VORBIS_BOOK_ENTRIES, true, false, 1, 511};
    // Residues partitioned by a book of 14 dimensions: each decodes through a map of
    // 16,384 words, 1 MiB.
    VorbisSetup mapped;
    mapped.books = {Book{MAX_VORBIS_BOOK_ENTRIES, true, false, 1, 14}};
    mapped.partitions = 2;
    mapped.parts = 40;
    VorbisSetup mostMapped = mapped;
    mostMapped.parts = 64;
    VorbisSetup mostParts;
    mostParts.parts = 64;
    std::string mostPartsChain;
    for (int serial = 1; serial <= MAX_OGG_STREAMS; serial++)
        mostPartsChain += craftedStream(mostParts, serial);
    const struct {
        const char* what;
        std::string song;
        OggVerdict verdict;
    } rows[] = {
        {"300 chained streams of libvorbis's encoder", realChain, OGG_WITHIN_BOUNDS},
        {"as many books of the most entries as a setup holds", craftedVorbis(books(256, LARGEST)),
         OGG_WITHIN_BOUNDS},
        {"a book of 511 dimensions", craftedVorbis({wide}), OGG_WITHIN_BOUNDS},
        {"two of them", craftedVorbis({wide, wide}), OGG_SETUP_TOO_LARGE},
        {"two chained streams of one each: played, both keep their tables",
         craftedVorbis({wide}, 1) + craftedVorbis({wide}, 2), OGG_SETUP_TOO_LARGE},
        {"chained streams of 40 residues decoding through large maps: one plays at a time",
         craftedStream(mapped, 1) + craftedStream(mapped, 2), OGG_WITHIN_BOUNDS},
        {"one stream of 64 of them", craftedStream(mostMapped), OGG_SETUP_TOO_LARGE},
        {"1,024 streams of 64 floors, residues and mappings", mostPartsChain, OGG_SETUP_TOO_LARGE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(checkOggSong(row.song.data(), row.song.size()), row.verdict);
    }
}

// When a link of a chain has no whole set of Vorbis headers, vorbisfile's open fails, and
// it keeps the setups of the links it read before (with 1,024 links, 450 MB at every
// start): the check refuses such songs, and each row is opened by vorbisfile itself too.
TEST(OggCheck, EveryLinkNeedsAWholeSetOfVorbisHeadersAsVorbisfileFindsTheLinks) {
    const std::vector<std::string> first = streamPages(VorbisSetup(), 1);
    const std::vector<std::string> second = streamPages(VorbisSetup(), 2);
    const std::vector<std::string> third = streamPages(VorbisSetup(), 3);
    const std::vector<std::string> other = otherPages(4);
    VorbisSetup unframed;
    unframed.framed = false;
    VorbisSetup silent;
    silent.channels = 0;
    const std::string before = joined(first) + joined(second);
    // vorbisfile looks for each next page of a link's headers within 64 KiB of the last.
    const std::string search(65536, '\0');
    enum Opens { OPENS, FAILS, EITHER };
    const struct {
        const char* what;
        std::string song;
        OggVerdict verdict;
        Opens opens;
    } rows[] = {
        {"three whole links", before + joined(third), OGG_WITHIN_BOUNDS, OPENS},
        {"the last link's setup refused", before + craftedStream(unframed, 3), OGG_HEADERS_NOT_WHOLE, FAILS},
        {"the last link's identification refused", before + craftedStream(silent, 3), OGG_HEADERS_NOT_WHOLE,
         FAILS},
        {"the song ends before the last link's setup", before + third[0] + third[1], OGG_HEADERS_NOT_WHOLE,
         FAILS},
        {"a page missing in the last link's headers", before + third[0] + third[2] + third[3],
         OGG_HEADERS_NOT_WHOLE, FAILS},
        // vorbisfile reads on after a link's headers to its first page of audio.
        {"a later link without audio before the next",
         joined(first) + second[0] + second[1] + second[2] + joined(third), OGG_HEADERS_NOT_WHOLE, FAILS},
        {"the first link without audio", first[0] + first[1] + first[2] + joined(second), OGG_WITHIN_BOUNDS,
         OPENS},
        {"the last link without audio", before + third[0] + third[1] + third[2], OGG_WITHIN_BOUNDS, OPENS},
        {"stray bytes between two header pages, just short of the search",
         joined(first) + second[0] + search.substr(1) + second[1] + second[2] + second[3], OGG_WITHIN_BOUNDS,
         OPENS},
        {"as many as the search", joined(first) + second[0] + search + second[1] + second[2] + second[3],
         OGG_HEADERS_NOT_WHOLE, FAILS},
        {"a later link of no Vorbis stream", joined(first) + joined(other) + joined(third),
         OGG_HEADERS_NOT_WHOLE, FAILS},
        {"a first link of no Vorbis stream: no Vorbis song", joined(other) + joined(first), OGG_WITHIN_BOUNDS,
         FAILS},
        {"a link of another stream and a Vorbis one, the other first",
         joined(first) + other[0] + joined(second) + other[1], OGG_WITHIN_BOUNDS, OPENS},
        {"a link that begins one stream twice",
         joined(first) + second[0] + otherPages(2)[0] + second[1] + second[2] + second[3] + joined(third),
         OGG_HEADERS_NOT_WHOLE, FAILS},
        {"a page of a stream no link began", joined(first) + otherPages(9)[1] + joined(second),
         OGG_HEADERS_NOT_WHOLE, FAILS},
        {"a song chained with itself", joined(first) + joined(first), OGG_WITHIN_BOUNDS, OPENS},
        // vorbisfile finds where a link ends by the first page of a number the link did not
        // begin: a later link of two streams that shares one number with it could make its
        // search take a page inside that link for the start of one.
        {"a link of two streams that repeats an earlier number",
         before + first[0] + other[0] + first[1] + first[2] + first[3] + other[1] + joined(third),
         OGG_HEADERS_NOT_WHOLE, EITHER},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(checkOggSong(row.song.data(), row.song.size()), row.verdict);
        if (row.opens == EITHER) continue;
        OggVorbisPlayer player;
        AudioFormat format;
        EXPECT_EQ(player.loadMemory("song.ogg", row.song.data(), static_cast<int32_t>(row.song.size()), false,
                                    &format),
                  row.opens == OPENS);
    }
}

class OggCapsTest : public ::testing::Test {
protected:
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
};

// With the streams, comments, stray bytes, trailing pages and setup bytes a song may have
// lowered, as the sound system's caps are given: a song at each cap plays, one past it or
// with a link of no whole set of Vorbis headers is not played from memory or from a file,
// with one line naming it.
TEST_F(OggCapsTest, ASongPastACapIsNotPlayedFromMemoryOrFromAFileAndIsSaid) {
    OggCaps caps;
    caps.streams = 8;
    caps.comments = 16;
    caps.strayBytes = 4096;
    caps.setupBytes = 1 << 20;
    caps.trailingPages = 8;
    const std::string real = make_ogg(2, 44100, make_tone(440, 44100, 2, 0.3), 0.1f);
    const auto past = [](const char* what, long long cap) {
        return " not played: more than the " + std::to_string(cap) + " " + what + " a song may have\n";
    };
    VorbisSetup mostParts;
    mostParts.parts = 64;
    VorbisSetup unframed;
    unframed.framed = false;
    const struct {
        const char* what;
        std::string song;
        std::string said; // after "Song '<name>'"; empty: it plays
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
        {"pages of another stream after the Vorbis stream's", trailedBy(caps.trailingPages + 1),
         past("pages of other streams after the end of a link's Vorbis stream", caps.trailingPages)},
        {"setups past the cap",
         craftedStream(mostParts, 1) + craftedStream(mostParts, 2) + craftedStream(mostParts, 3),
         past("bytes of Vorbis setup held", caps.setupBytes)},
        {"a chain whose last link's setup is refused", chainedLinks(2) + craftedStream(unframed, 3),
         " not played: a stream of it has no whole set of Vorbis headers\n"},
    };
    TempDir dir;
    DumbAndOgg sound(44100, caps);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = dir / "song.ogg";
        writeFile(path, row.song);
        bool played = true;
        EXPECT_EQ(captureStderr([&] {
                      played = sound.playSongMemory("x.ogg", row.song.data(),
                                                    static_cast<int32_t>(row.song.size()), false);
                  }),
                  row.said.empty() ? "" : "Song 'x.ogg'" + row.said);
        EXPECT_EQ(played, row.said.empty());
        EXPECT_EQ(captureStderr([&] { played = sound.playSongFile(path.c_str(), false); }),
                  row.said.empty() ? "" : "Song '" + path + "'" + row.said);
        EXPECT_EQ(played, row.said.empty());
    }
}
