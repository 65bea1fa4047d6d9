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

#include <algorithm>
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
    int length = 0; // of every code; 0: the fewest bits that give every entry one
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
// that type and that many partitions, classified by that book, each partition of one
// stage of that book or none) and mappings (the n-th on the n-th floor and residue), and
// the mode, which libvorbis takes; without the framing bit it refuses the whole header.
struct VorbisSetup {
    std::vector<Book> books; // none: one book of two entries
    int parts = 1;
    unsigned long residueType = 0;
    long partitions = 1;
    long groupBook = 0;
    long stageBook = -1;
    bool framed = true;
    unsigned long channels = 2; // of the identification header; libvorbis refuses none
    std::string trailing;       // bytes after the framing bit, which libvorbis never reads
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
        const int length = book.length > 0 ? book.length : std::max(bitsOf(book.entries - 1), 1);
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
            {setup.residueType, 16},
            {0, 24},
            {0, 24},
            {0, 24},
            {static_cast<unsigned long>(setup.partitions - 1), 6},
            {static_cast<unsigned long>(setup.groupBook), 8}};
        for (const auto& field : residue)
            oggpack_write(&bits, field.first, field.second);
        for (long j = 0; j < setup.partitions; j++)
            oggpack_write(&bits, setup.stageBook < 0 ? 0 : 1, 3 + 1);
        for (long j = 0; setup.stageBook >= 0 && j < setup.partitions; j++)
            oggpack_write(&bits, static_cast<unsigned long>(setup.stageBook), 8);
    }
    oggpack_write(&bits, last, 6);
    for (int i = 0; i < setup.parts; i++) {
        const std::pair<unsigned long, int> mapping[] = {{0, 16},
                                                         {0, 1},
                                                         {0, 1},
                                                         {0, 2},
                                                         {0, 8},
                                                         {static_cast<unsigned long>(i), 8},
                                                         {static_cast<unsigned long>(i), 8}};
        for (const auto& field : mapping)
            oggpack_write(&bits, field.first, field.second);
    }
    const std::pair<unsigned long, int> mode[] = {{0, 6}, {0, 1}, {0, 16}, {0, 16}, {0, 8}};
    for (const auto& field : mode)
        oggpack_write(&bits, field.first, field.second);
    oggpack_write(&bits, setup.framed ? 1 : 0, 1);
    return packetBytes(&bits) + setup.trailing;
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
    const std::string packets[] = {identificationHeader, commentHeader, setupHeader(setup),
                                   std::string(1, '\0')};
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

// The song with every page's serial number changed (-1: as it is) and its checksum made
// anew: a song encoded once and chained with itself under new numbers, or one changed
// inside its pages.
std::string withSerial(std::string ogg, int serial = -1) {
    for (size_t at = 0; at + 27 <= ogg.size();) {
        ogg_page page;
        page.header = reinterpret_cast<unsigned char*>(&ogg[at]);
        page.header_len = 27 + static_cast<Uint8>(ogg[at + 26]);
        page.body = page.header + page.header_len;
        page.body_len = 0;
        for (long i = 0; i < page.header_len - 27; i++)
            page.body_len += page.header[27 + i];
        for (int i = 0; i < 4 && serial >= 0; i++)
            page.header[14 + i] = static_cast<unsigned char>(serial >> (8 * i));
        ogg_page_checksum_set(&page);
        at += static_cast<size_t>(page.header_len + page.body_len);
    }
    return ogg;
}

// The song of libvorbis's encoder with the first code length of its first codebook one
// longer or shorter: the lengths make no whole code any more, and libvorbis takes the
// setup header but builds no decoder of it.
std::string withBrokenBook(std::string song) {
    const size_t at = song.find(std::string("\x05vorbis", 7));
    oggpack_buffer bits;
    oggpack_readinit(&bits, reinterpret_cast<unsigned char*>(&song[at]), static_cast<int>(song.size() - at));
    oggpack_adv(&bits, 8 * 7 + 8 + 24 + 16 + 24); // the header's start, the books, the sync, dim, entries
    // Unordered lengths, with a flag for each entry that has one: up to the first used.
    if (oggpack_read(&bits, 1) == 0 && oggpack_read(&bits, 1) == 1) {
        while (oggpack_read(&bits, 1) == 0) {
        }
    }
    const long position = oggpack_bits(&bits);
    song[at + static_cast<size_t>(position / 8)] ^= static_cast<char>(1 << (position % 8));
    return withSerial(song);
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
    // A stream's comment header is held for as long as its setup.
    OggCaps caps;
    caps.setupBytes = 64 << 10;
    const std::string shortVendor = craftedVorbis({Book{2}}, 1, std::string(16 << 10, 'v'));
    const std::string longVendor = craftedVorbis({Book{2}}, 1, std::string(64 << 10, 'v'));
    EXPECT_EQ(checkOggSong(shortVendor.data(), shortVendor.size(), caps), OGG_WITHIN_BOUNDS);
    EXPECT_EQ(checkOggSong(longVendor.data(), longVendor.size(), caps), OGG_SETUP_TOO_LARGE);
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

// libvorbis reads a setup header whose codebooks' lengths give no whole code, and then
// builds no decoder: vorbisfile's first read fails, and the next sets the decoder up
// again on the books built until then, their dimensions zero, and divides by zero. A
// residue of type 0 divides by a stage book's dimensions. The check refuses both.
TEST(OggCheck, ACodebookLibvorbisBuildsNoDecoderOfIsRefused) {
    const Book oneBit = {4, false, false, 0, 1, 1};
    Book eachGiven = {3};
    eachGiven.ordered = false;
    Book used = eachGiven;
    used.sparse = true;
    VorbisSetup flat;
    flat.books.push_back(Book{2});
    flat.books.push_back(Book{2, true, false, 2, 0});
    flat.stageBook = 1;
    VorbisSetup flatOfType1 = flat;
    flatOfType1.residueType = 1;
    const std::string song = make_ogg(2, 44100, make_tone(440, 44100, 2, 0.3), 0.1f);
    const struct {
        const char* what;
        std::string song;
        OggVerdict verdict;
    } rows[] = {
        {"a book of one entry, of one bit", craftedVorbis({Book{1}}), OGG_WITHIN_BOUNDS},
        {"three entries of two bits, in order: a code too few", craftedVorbis({Book{2}, Book{3}}),
         OGG_BOOK_UNDECODABLE},
        {"each length given", craftedVorbis({eachGiven}), OGG_BOOK_UNDECODABLE},
        {"the used entries marked", craftedVorbis({used}), OGG_BOOK_UNDECODABLE},
        {"four entries of one bit: two codes too many", craftedVorbis({oneBit}), OGG_BOOK_UNDECODABLE},
        {"a song of libvorbis's encoder with a code length changed", withBrokenBook(song),
         OGG_BOOK_UNDECODABLE},
        {"a stage book of no dimensions in a residue of type 0", craftedStream(flat), OGG_BOOK_UNDECODABLE},
        {"and in one of type 1, which does not divide by them", craftedStream(flatOfType1),
         OGG_WITHIN_BOUNDS},
        {"a chain whose second link has a broken book", song + withSerial(withBrokenBook(song), 2),
         OGG_BOOK_UNDECODABLE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(checkOggSong(row.song.data(), row.song.size()), row.verdict);
    }
}

// Given such a song all the same, the player stops it at vorbisfile's first read error
// other than a hole, with one line, and does not loop it: its decoder would be set up
// again on half-built books, on which libvorbis divides by zero.
TEST(OggCheck, ThePlayerStopsASongAtAReadErrorOtherThanAHole) {
    const std::string song = make_ogg(2, 44100, make_tone(440, 44100, 2, 0.3), 0.1f);
    const struct {
        const char* what;
        std::string song;
    } rows[] = {
        {"a broken book", withBrokenBook(song)},
        {"a broken book in the chain's second link", song + withSerial(withBrokenBook(song), 2)},
    };
    for (const auto& row : rows) {
        for (bool loop : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (loop ? ", looping" : ""));
            OggVorbisPlayer player;
            AudioFormat format;
            ASSERT_TRUE(player.loadMemory("x.ogg", row.song.data(), static_cast<int32_t>(row.song.size()),
                                          loop, &format));
            // More than the song's frames, twice over.
            std::vector<Uint8> buffer(4096);
            int silentAtEnd = 0;
            const std::string said = captureStderr([&] {
                for (int i = 0; i < 80; i++) {
                    std::fill(buffer.begin(), buffer.end(), 0);
                    player.mix(buffer.data(), static_cast<int>(buffer.size()), &format);
                    const bool silent =
                        std::all_of(buffer.begin(), buffer.end(), [](Uint8 b) { return b == 0; });
                    silentAtEnd = silent ? silentAtEnd + 1 : 0;
                }
            });
            EXPECT_EQ(said, "Song 'x.ogg' stopped: vorbisfile cannot read on in it (OV_EBADLINK, -137)\n");
            EXPECT_GE(silentAtEnd, 40);
        }
    }
}

class OggCapsTest : public ::testing::Test {
protected:
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
};

// With the streams, comments, comment bytes, setup header bytes, stray bytes, trailing
// pages and setup bytes a song may have lowered, as the sound system's caps are given: a
// song at each cap plays, one past it, with a link of no whole set of Vorbis headers or
// with a codebook that cannot be decoded with is not played from memory or from a file,
// with one line naming it.
TEST_F(OggCapsTest, ASongPastACapIsNotPlayedFromMemoryOrFromAFileAndIsSaid) {
    OggCaps caps;
    caps.streams = 8;
    caps.comments = 16;
    caps.strayBytes = 4096;
    caps.setupBytes = 1 << 20;
    caps.trailingPages = 8;
    caps.commentBytes = 4096;
    // A comment header is its vendor and 16 bytes (type, "vorbis", two lengths, framing).
    const auto vendor = [](int64_t bytes) { return std::string(static_cast<size_t>(bytes - 16), 'v'); };
    // A comment header over three pages, the song cut off inside the third: bytes past the
    // cap are refused before the header is whole.
    const std::vector<std::string> long_comment = streamPages(VorbisSetup(), 1, vendor(3 * 65025));
    const std::string cut_comment = long_comment[0] + long_comment[1].substr(0, 2 * (27 + 255 + 65025) + 100);
    caps.setupHeaderBytes = 64 << 10;
    // A stream whose setup header is that many bytes, padded after its framing bit.
    const auto setupOf = [](int64_t bytes, int serial = 1) {
        VorbisSetup setup;
        setup.trailing.assign(static_cast<size_t>(bytes) - setupHeader(setup).size(), 'j');
        return streamPages(setup, serial);
    };
    const std::vector<std::string> long_setup = setupOf(4 * 65025);
    const std::string cut_setup =
        long_setup[0] + long_setup[1] + long_setup[2].substr(0, 3 * (27 + 255 + 65025) + 100);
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
        {"comment bytes at the cap", craftedVorbis({Book{2}}, 1, vendor(caps.commentBytes)), ""},
        {"comment bytes past the cap", craftedVorbis({Book{2}}, 1, vendor(caps.commentBytes + 1)),
         past("bytes of Vorbis comment headers", caps.commentBytes)},
        {"comment bytes of a chain past the cap",
         craftedVorbis({Book{2}}, 1, vendor(caps.commentBytes / 2)) +
             craftedVorbis({Book{2}}, 2, vendor(caps.commentBytes / 2 + 1)),
         past("bytes of Vorbis comment headers", caps.commentBytes)},
        {"a comment header cut off past the cap", cut_comment,
         past("bytes of Vorbis comment headers", caps.commentBytes)},
        {"setup header bytes at the cap", joined(setupOf(caps.setupHeaderBytes)), ""},
        {"setup header bytes past the cap", joined(setupOf(caps.setupHeaderBytes + 1)),
         past("bytes of Vorbis setup headers", caps.setupHeaderBytes)},
        {"setup header bytes of a chain past the cap",
         joined(setupOf(caps.setupHeaderBytes / 2)) + joined(setupOf(caps.setupHeaderBytes / 2 + 1, 2)),
         past("bytes of Vorbis setup headers", caps.setupHeaderBytes)},
        {"a setup header cut off past the cap", cut_setup,
         past("bytes of Vorbis setup headers", caps.setupHeaderBytes)},
        {"a codebook that cannot be decoded with", craftedVorbis({Book{3}}),
         " not played: a Vorbis codebook of it cannot be decoded with\n"},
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
