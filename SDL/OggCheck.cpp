#include "OggCheck.h"

#include "ConsoleLine.h"

#include <vorbis/codec.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Bytes handed to libogg at a time: a page is at most 65,307 bytes.
const size_t FEED_BYTES = 64 * 1024;
const char CAPTURE[] = "OggS";
const int CAPTURE_LENGTH = 4;
// vorbisfile looks for each next page of a link's headers within this many bytes of the
// last one: as many stray bytes between them end its open.
const int64_t HEADER_SEARCH_BYTES = 65536;
const int HEADER_PACKETS = 3;
const unsigned char IDENTIFICATION_TYPE = 1;
const unsigned char COMMENT_TYPE = 3;
const unsigned char SETUP_TYPE = 5;
const char VORBIS_ID[] = "vorbis";
const long VORBIS_ID_LENGTH = 6;
const long BOOK_SYNC = 0x564342;
const int MAX_BOOK_BITS = 24;
const long MAX_CODEWORD_LENGTH = 32;
const int FLOOR1_MAX_POSTS = 63;
const int RESIDUE_TYPES = 3;

// What libvorbis 1.3 holds of a stream's setup, in bytes as its records take them on a
// 64-bit system. Every stream of a song keeps its setup while the song plays, and a
// stream that has played keeps its codebooks as decoding tables (the stored books go);
// the stream playing holds the decoding state of its floors and residues beside them.
const int64_t STREAM_BYTES = 5920;      // the setup record, info and comments, vorbisfile's link records
const int64_t STORED_BOOK_BYTES = 72;   // and a byte an entry, 8 a stored value
const int64_t DECODING_BOOK_BYTES = 96; // and 9 a used entry, 4 a value, 4 a first-table slot
const int64_t FLOOR0_BYTES = 112;
const int64_t FLOOR1_BYTES = 1120;
const int64_t RESIDUE_BYTES = 2848;
const int64_t MAPPING_BYTES = 3208;
const int64_t MODE_BYTES = 16;
// A comment as libvorbis keeps it besides its text: a pointer, a length, the text's
// terminator and the allocation's own overhead.
const int64_t COMMENT_RECORD_BYTES = 44;
// The decoding state: a floor 0 maps each of the two block sizes (at most 8,192).
const int64_t FLOOR0_DECODING_BYTES = 72 + 2 * 4 * (4096 + 1);
const int64_t FLOOR1_DECODING_BYTES = 1328;
// A residue's, and 8 bytes a partition and a stage, and a map of every partition word
// its group book decodes to (8 bytes and 4 a dimension each).
const int64_t RESIDUE_DECODING_BYTES = 80;

int bitsOf(int64_t value) {
    int bits = 0;
    for (; value > 0; value >>= 1)
        bits++;
    return bits;
}

int setBits(unsigned value) {
    int bits = 0;
    for (; value > 0; value >>= 1)
        bits += value & 1;
    return bits;
}

// libvorbis's values of a lattice book: the largest v whose power dim is at most entries.
// The bits read for the book's values depend on it, so it must be exactly theirs.
int64_t latticeValues(int64_t entries, int64_t dim) {
    if (dim == 0 || entries < 1) return 0;
    auto fits = [&](int64_t v) {
        int64_t power = 1;
        for (int64_t i = 0; i < dim; i++) {
            if (power > entries / v) return false;
            power *= v;
        }
        return true;
    };
    int64_t low = 1;
    int64_t high = entries;
    while (low < high) {
        int64_t middle = low + (high - low + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

bool isVorbisHeader(const ogg_packet* packet, unsigned char type) {
    return packet->bytes >= 1 + VORBIS_ID_LENGTH && packet->packet[0] == type &&
           memcmp(packet->packet + 1, VORBIS_ID, static_cast<size_t>(VORBIS_ID_LENGTH)) == 0;
}

// Bytes of the packet libvorbis's reader has not reached, as its own checks count them.
long bytesLeft(oggpack_buffer* bits) {
    return bits->storage - oggpack_bytes(bits);
}

// Where reading a part of a setup header ends: read, libvorbis refuses the header there
// (its own reading says so, see readHeaders), a book passes the entries' cap, or libvorbis
// takes the header but cannot decode with a book of it.
enum SetupRead { READ_ON, READ_REFUSED, READ_PAST_CAP, READ_UNDECODABLE };

struct BookShape {
    int64_t entries;
    int64_t dim;
    bool mapped;
    int64_t used; // entries given a code
};

// Whether libvorbis's vorbis_book_init_decode builds a decoder for a book of these code
// lengths (0: an entry without a code): its _make_words hands out the codes in entry
// order and refuses lengths that ask for more codes than a tree of them has room for, or
// that leave a branch of it empty, except one entry of one bit. A setup it fails on still
// reads, vorbisfile's first read fails, and a second read sets up the decoder again on
// the books built until then, their dimensions zero: libvorbis then divides by zero.
bool codeBuilds(const std::vector<unsigned char>& lengths) {
    uint32_t marker[MAX_CODEWORD_LENGTH + 1] = {};
    int64_t codes = 0;
    for (const unsigned char length : lengths) {
        if (length == 0) continue;
        uint32_t entry = marker[length];
        if (length < MAX_CODEWORD_LENGTH && (entry >> length) != 0) return false;
        codes++;
        for (int j = length; j > 0; j--) {
            if (marker[j] & 1) {
                if (j == 1)
                    marker[1]++;
                else
                    marker[j] = marker[j - 1] << 1;
                break;
            }
            marker[j]++;
        }
        for (int j = length + 1; j <= MAX_CODEWORD_LENGTH; j++) {
            if ((marker[j] >> 1) != entry) break;
            entry = marker[j];
            marker[j] = marker[j - 1] << 1;
        }
    }
    if (codes == 1 && marker[2] == 2) return true;
    for (int i = 1; i <= MAX_CODEWORD_LENGTH; i++) {
        if (marker[i] & (0xffffffffu >> (MAX_CODEWORD_LENGTH - i))) return false;
    }
    return true;
}

// What a stream's setup holds, as the reading of its parts adds it up.
struct SetupBytes {
    int64_t held = STREAM_BYTES; // for as long as the song plays
    int64_t decoding = 0;        // while the stream plays
};

// One codebook, read as libvorbis's vorbis_staticbook_unpack reads it, bit for bit: the
// bits it reads for the lengths and values depend on what came before.
SetupRead readBook(oggpack_buffer* bits, int64_t maxEntries, std::vector<BookShape>& books,
                   SetupBytes& bytes) {
    if (oggpack_read(bits, 24) != BOOK_SYNC) return READ_REFUSED;
    const long dim = oggpack_read(bits, 16);
    const long entries = oggpack_read(bits, 24);
    if (dim < 0 || entries < 0 || bitsOf(dim) + bitsOf(entries) > MAX_BOOK_BITS) return READ_REFUSED;
    if (entries > maxEntries) return READ_PAST_CAP;
    // Decoding tables are made for the entries a code is given to.
    int64_t used = entries;
    std::vector<unsigned char> lengths(static_cast<size_t>(entries), 0);
    switch (oggpack_read(bits, 1)) {
    case 0: {
        const long sparse = oggpack_read(bits, 1);
        if ((entries * (sparse ? 1 : 5) + 7) >> 3 > bytesLeft(bits)) return READ_REFUSED;
        used = 0;
        for (long i = 0; i < entries; i++) {
            if (!sparse || oggpack_read(bits, 1) != 0) {
                const long length = oggpack_read(bits, 5);
                if (length < 0) return READ_REFUSED;
                lengths[static_cast<size_t>(i)] = static_cast<unsigned char>(length + 1);
                used++;
            }
        }
        break;
    }
    case 1: {
        long length = oggpack_read(bits, 5) + 1;
        if (length == 0) return READ_REFUSED;
        for (long i = 0; i < entries;) {
            const long run = oggpack_read(bits, bitsOf(entries - i));
            if (run < 0 || length > MAX_CODEWORD_LENGTH || run > entries - i ||
                (run > 0 && (run - 1) >> (length - 1) > 1))
                return READ_REFUSED;
            std::fill_n(lengths.begin() + i, run, static_cast<unsigned char>(length));
            i += run;
            length++;
        }
        break;
    }
    default:
        return READ_REFUSED;
    }
    const long mapping = oggpack_read(bits, 4);
    int64_t values = 0;
    if (mapping == 1 || mapping == 2) {
        oggpack_adv(bits, 64); // the smallest value and the step
        const long quantBits = oggpack_read(bits, 4) + 1;
        if (oggpack_read(bits, 1) < 0) return READ_REFUSED;
        values = mapping == 1 ? latticeValues(entries, dim) : int64_t(entries) * dim;
        if ((values * quantBits + 7) >> 3 > bytesLeft(bits)) return READ_REFUSED;
        long last = 0;
        for (int64_t i = 0; i < values; i++)
            last = oggpack_read(bits, static_cast<int>(quantBits));
        if (values > 0 && last == -1) return READ_REFUSED;
    } else if (mapping != 0) {
        return READ_REFUSED;
    }
    if (!codeBuilds(lengths)) return READ_UNDECODABLE;
    books.push_back({entries, dim, mapping != 0, used});
    // Decoding unpacks a value of every dimension for every used entry, and looks codes
    // up in a first table of 2^5 to 2^8 slots.
    const int firstTableBits = std::min(std::max(bitsOf(used) - 4, 5), 8);
    const int64_t stored = STORED_BOOK_BYTES + entries + 8 * values;
    const int64_t decoding =
        DECODING_BOOK_BYTES + 9 * used + (mapping != 0 ? 4 * used * dim : 0) + (int64_t(4) << firstTableBits);
    bytes.held += std::max(stored, decoding);
    return READ_ON;
}

bool validBook(long book, const std::vector<BookShape>& books) {
    return book >= 0 && book < static_cast<long>(books.size());
}

// A floor, as libvorbis's floor0_unpack and floor1_unpack read it.
SetupRead readFloor(oggpack_buffer* bits, const std::vector<BookShape>& books, SetupBytes& bytes) {
    const long type = oggpack_read(bits, 16);
    if (type == 0) {
        const long order = oggpack_read(bits, 8);
        const long rate = oggpack_read(bits, 16);
        const long barkmap = oggpack_read(bits, 16);
        oggpack_adv(bits, 6 + 8); // amplitude bits and offset
        const long count = oggpack_read(bits, 4) + 1;
        if (order < 1 || rate < 1 || barkmap < 1 || count < 1) return READ_REFUSED;
        for (long j = 0; j < count; j++) {
            const long book = oggpack_read(bits, 8);
            if (!validBook(book, books) || !books[static_cast<size_t>(book)].mapped ||
                books[static_cast<size_t>(book)].dim < 1)
                return READ_REFUSED;
        }
        bytes.held += FLOOR0_BYTES;
        bytes.decoding += FLOOR0_DECODING_BYTES;
        return READ_ON;
    }
    if (type != 1) return READ_REFUSED;
    const long partitions = oggpack_read(bits, 5);
    long partitionClass[31] = {};
    long classes = 0;
    for (long j = 0; j < partitions; j++) {
        partitionClass[j] = oggpack_read(bits, 4);
        if (partitionClass[j] < 0) return READ_REFUSED;
        classes = std::max(classes, partitionClass[j] + 1);
    }
    long classDim[16] = {};
    for (long j = 0; j < classes; j++) {
        classDim[j] = oggpack_read(bits, 3) + 1;
        const long subclasses = oggpack_read(bits, 2);
        if (subclasses < 0) return READ_REFUSED;
        if (subclasses != 0 && !validBook(oggpack_read(bits, 8), books)) return READ_REFUSED;
        for (long k = 0; k < (1 << subclasses); k++) {
            // Stored one up: 0 stands for no book.
            const long book = oggpack_read(bits, 8) - 1;
            if (book != -1 && !validBook(book, books)) return READ_REFUSED;
        }
    }
    oggpack_adv(bits, 2); // the multiplier
    const long rangeBits = oggpack_read(bits, 4);
    if (rangeBits < 0) return READ_REFUSED;
    std::vector<long> posts = {0, 1L << rangeBits};
    for (long j = 0; j < partitions; j++) {
        const long count = static_cast<long>(posts.size()) - 2 + classDim[partitionClass[j]];
        if (count > FLOOR1_MAX_POSTS) return READ_REFUSED;
        while (static_cast<long>(posts.size()) - 2 < count) {
            const long post = oggpack_read(bits, static_cast<int>(rangeBits));
            if (post < 0 || post >= (1L << rangeBits)) return READ_REFUSED;
            posts.push_back(post);
        }
    }
    // Repeated posts would make segments of no length.
    std::sort(posts.begin(), posts.end());
    if (std::adjacent_find(posts.begin(), posts.end()) != posts.end()) return READ_REFUSED;
    bytes.held += FLOOR1_BYTES;
    bytes.decoding += FLOOR1_DECODING_BYTES;
    return READ_ON;
}

// A residue, as libvorbis's res0_unpack reads it (all three types).
SetupRead readResidue(oggpack_buffer* bits, const std::vector<BookShape>& books, SetupBytes& bytes) {
    const long type = oggpack_read(bits, 16);
    if (type < 0 || type >= RESIDUE_TYPES) return READ_REFUSED;
    oggpack_adv(bits, 24 + 24 + 24); // begin, end, grouping
    const long partitions = oggpack_read(bits, 6) + 1;
    const long groupBook = oggpack_read(bits, 8);
    if (groupBook < 0) return READ_REFUSED;
    long stageBooks = 0;
    long stages = 0;
    bool dimensionless = false;
    for (long j = 0; j < partitions; j++) {
        long cascade = oggpack_read(bits, 3);
        const long more = oggpack_read(bits, 1);
        if (more < 0) return READ_REFUSED;
        if (more) {
            const long high = oggpack_read(bits, 5);
            if (high < 0) return READ_REFUSED;
            cascade |= high << 3;
        }
        stageBooks += setBits(static_cast<unsigned>(cascade));
        stages += bitsOf(cascade);
    }
    for (long j = 0; j < stageBooks; j++) {
        const long book = oggpack_read(bits, 8);
        if (!validBook(book, books) || !books[static_cast<size_t>(book)].mapped) return READ_REFUSED;
        const BookShape& stage = books[static_cast<size_t>(book)];
        dimensionless = dimensionless || (stage.dim < 1 && stage.used > 0);
    }
    if (!validBook(groupBook, books)) return READ_REFUSED;
    // Decoding maps every partition word of the group book's dimensions: libvorbis takes
    // no more words than the book has entries.
    const BookShape& group = books[static_cast<size_t>(groupBook)];
    if (group.dim < 1) return READ_REFUSED;
    int64_t words = 1;
    for (int64_t d = 0; d < group.dim; d++) {
        words *= partitions;
        if (words > group.entries) return READ_REFUSED;
    }
    // A residue of type 0 splits a partition into as many vectors as a stage book has
    // dimensions, dividing by them, once the book decodes at all.
    if (type == 0 && dimensionless) return READ_UNDECODABLE;
    bytes.held += RESIDUE_BYTES;
    bytes.decoding += RESIDUE_DECODING_BYTES + 8 * (partitions + stages) + words * (8 + 4 * group.dim);
    return READ_ON;
}

// A mapping, as libvorbis's mapping0_unpack reads it.
SetupRead readMapping(oggpack_buffer* bits, int channels, long floors, long residues, SetupBytes& bytes) {
    if (oggpack_read(bits, 16) != 0 || channels <= 0) return READ_REFUSED;
    long flag = oggpack_read(bits, 1);
    if (flag < 0) return READ_REFUSED;
    const long submaps = flag ? oggpack_read(bits, 4) + 1 : 1;
    if (submaps <= 0) return READ_REFUSED;
    flag = oggpack_read(bits, 1);
    if (flag < 0) return READ_REFUSED;
    if (flag) {
        const long steps = oggpack_read(bits, 8) + 1;
        if (steps <= 0) return READ_REFUSED;
        const int channelBits = bitsOf(channels - 1);
        for (long i = 0; i < steps; i++) {
            const long magnitude = oggpack_read(bits, channelBits);
            const long angle = oggpack_read(bits, channelBits);
            if (magnitude < 0 || angle < 0 || magnitude == angle || magnitude >= channels ||
                angle >= channels)
                return READ_REFUSED;
        }
    }
    if (oggpack_read(bits, 2) != 0) return READ_REFUSED;
    if (submaps > 1) {
        for (int i = 0; i < channels; i++) {
            const long submap = oggpack_read(bits, 4);
            if (submap < 0 || submap >= submaps) return READ_REFUSED;
        }
    }
    for (long i = 0; i < submaps; i++) {
        oggpack_adv(bits, 8); // the unused time submap
        const long floor = oggpack_read(bits, 8);
        if (floor < 0 || floor >= floors) return READ_REFUSED;
        const long residue = oggpack_read(bits, 8);
        if (residue < 0 || residue >= residues) return READ_REFUSED;
    }
    bytes.held += MAPPING_BYTES;
    return READ_ON;
}

// Reads a setup header as libvorbis's _vorbis_unpack_books does and adds up what
// libvorbis holds of it; stops where libvorbis would refuse it.
SetupRead readSetupParts(ogg_packet* packet, int channels, int64_t maxEntries, SetupBytes& bytes) {
    oggpack_buffer bits;
    oggpack_readinit(&bits, packet->packet, static_cast<int>(packet->bytes));
    oggpack_adv(&bits, static_cast<int>(8 * (1 + VORBIS_ID_LENGTH)));
    std::vector<BookShape> books;
    const long bookCount = oggpack_read(&bits, 8) + 1;
    for (long i = 0; i < bookCount; i++) {
        const SetupRead read = readBook(&bits, maxEntries, books, bytes);
        if (read != READ_ON) return read;
    }
    const long times = oggpack_read(&bits, 6) + 1;
    if (times <= 0) return READ_REFUSED;
    for (long i = 0; i < times; i++) {
        if (oggpack_read(&bits, 16) != 0) return READ_REFUSED;
    }
    const long floors = oggpack_read(&bits, 6) + 1;
    if (floors <= 0) return READ_REFUSED;
    for (long i = 0; i < floors; i++) {
        if (readFloor(&bits, books, bytes) != READ_ON) return READ_REFUSED;
    }
    const long residues = oggpack_read(&bits, 6) + 1;
    if (residues <= 0) return READ_REFUSED;
    for (long i = 0; i < residues; i++) {
        const SetupRead read = readResidue(&bits, books, bytes);
        if (read != READ_ON) return read;
    }
    const long mappings = oggpack_read(&bits, 6) + 1;
    if (mappings <= 0) return READ_REFUSED;
    for (long i = 0; i < mappings; i++) {
        if (readMapping(&bits, channels, floors, residues, bytes) != READ_ON) return READ_REFUSED;
    }
    const long modes = oggpack_read(&bits, 6) + 1;
    if (modes <= 0) return READ_REFUSED;
    for (long i = 0; i < modes; i++) {
        bytes.held += MODE_BYTES;
        oggpack_adv(&bits, 1); // the block flag
        const long window = oggpack_read(&bits, 16);
        const long transform = oggpack_read(&bits, 16);
        const long mapping = oggpack_read(&bits, 8);
        if (window != 0 || transform != 0 || mapping < 0 || mapping >= mappings) return READ_REFUSED;
    }
    return oggpack_read(&bits, 1) == 1 ? READ_ON : READ_REFUSED;
}

} // namespace

// A link of the song: the streams that begin together, and the one of them that
// vorbisfile takes, the first whose first packet is a Vorbis identification header.
struct OggCheck::Link {
    std::unordered_set<int> serials;
    bool beginning = true; // its beginning-of-stream pages are still being read
    bool vorbis = false;
    int serial = 0;
    int headers = 0; // of the Vorbis stream's, those libvorbis took
    int channels = 0;
    bool audio = false;   // a page of the Vorbis stream's audio with a position came after them
    int64_t trailing = 0; // pages of other streams since the Vorbis stream's last
    // The Vorbis stream's packets, and libvorbis's own reading of its headers, while
    // they are read.
    bool reading = false;
    ogg_stream_state stream;
    vorbis_info info;
    vorbis_comment comment;

    void release() {
        if (!reading) return;
        ogg_stream_clear(&stream);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
        reading = false;
    }
    ~Link() { release(); }
};

OggCheck::OggCheck(const OggCaps& caps) : _caps(caps) {
    ogg_sync_init(&_sync);
}

OggCheck::~OggCheck() {
    ogg_sync_clear(&_sync);
    delete _link;
}

OggVerdict OggCheck::feed(const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    while (_verdict == OGG_WITHIN_BOUNDS && !_notVorbis && size > 0) {
        size_t part = size < FEED_BYTES ? size : FEED_BYTES;
        char* buffer = ogg_sync_buffer(&_sync, static_cast<long>(part));
        if (!buffer) return _verdict; // out of memory: the player will not open it either
        memcpy(buffer, bytes, part);
        ogg_sync_wrote(&_sync, static_cast<long>(part));
        countCaptures(bytes, part);
        readPages();
        bytes += part;
        size -= part;
    }
    return _verdict;
}

OggVerdict OggCheck::finish() {
    if (_notVorbis) return _verdict;
    // A page cut off at the end holds no page either.
    countStrayBytes(_sync.fill - _sync.returned);
    endLink(false);
    // Every capture that began no page is one vorbisfile's searches may stop at.
    countStrays(_captures - _pages);
    return _verdict;
}

void OggCheck::refuse(OggVerdict verdict) {
    if (_verdict == OGG_WITHIN_BOUNDS) _verdict = verdict;
}

void OggCheck::countCaptures(const unsigned char* data, size_t size) {
    // "OggS" has no part that starts it again, so a mismatch restarts at 'O' or nothing.
    for (size_t i = 0; i < size; i++) {
        if (data[i] == static_cast<unsigned char>(CAPTURE[_captureMatched])) {
            if (++_captureMatched == CAPTURE_LENGTH) {
                _captures++;
                _captureMatched = 0;
            }
        } else {
            _captureMatched = data[i] == static_cast<unsigned char>(CAPTURE[0]) ? 1 : 0;
        }
    }
}

void OggCheck::countStrays(int64_t strays) {
    if (strays > _caps.strayCaptures) refuse(OGG_TOO_MANY_STRAY_CAPTURES);
}

void OggCheck::countStrayBytes(int64_t bytes) {
    _strayBytes += bytes;
    if (_strayBytes > _caps.strayBytes) refuse(OGG_TOO_MANY_STRAY_BYTES);
}

void OggCheck::readPages() {
    while (_verdict == OGG_WITHIN_BOUNDS && !_notVorbis) {
        // A capture that fails costs libogg a checksum over the page it claims: they are
        // counted as they fail, so that reading a song of them stays short too.
        const unsigned char* at = _sync.data + _sync.returned;
        bool capture =
            _sync.fill - _sync.returned >= CAPTURE_LENGTH && memcmp(at, CAPTURE, CAPTURE_LENGTH) == 0;
        ogg_page page;
        long result = ogg_sync_pageseek(&_sync, &page);
        if (result == 0) return;
        if (result < 0) {
            if (capture) countStrays(++_failedCaptures);
            countStrayBytes(-result);
            _strayRun -= result;
            continue;
        }
        _pages++;
        const int64_t gap = _strayRun;
        _strayRun = 0;
        readPage(&page, gap);
    }
}

// Follows the links as vorbisfile's open finds them: a link begins with the
// beginning-of-stream pages of its streams, after which its pages are of those streams
// only; vorbisfile searches for where a link ends by their serial numbers and reads the
// headers of the link it finds there.
void OggCheck::readPage(ogg_page* page, int64_t gap) {
    const int serial = ogg_page_serialno(page);
    if (ogg_page_bos(page)) {
        if (++_streamCount > _caps.streams) {
            refuse(OGG_TOO_MANY_STREAMS);
            return;
        }
        if (!_link || !_link->beginning) {
            if (!endLink(true)) return;
            beginLink();
            if (!_link) return;
        }
        Link& link = *_link;
        const bool firstPage = link.serials.empty();
        // vorbisfile reaches a later link's first page by a seek, and every other page of
        // the headers by a search from the page before.
        if (gap >= HEADER_SEARCH_BYTES && firstPage && _firstLink) {
            _notVorbis = true; // it finds no page to begin with
            return;
        }
        // A link that begins one stream twice is refused.
        if ((gap >= HEADER_SEARCH_BYTES && !firstPage) || !link.serials.insert(serial).second) {
            refuse(OGG_HEADERS_NOT_WHOLE);
            return;
        }
        if (!link.vorbis) takeVorbis(link, page);
        return;
    }
    if (!_link) {
        _notVorbis = true; // the song begins with a stream it never began
        return;
    }
    Link& link = *_link;
    if (link.beginning) {
        endBeginning(link);
        if (_verdict != OGG_WITHIN_BOUNDS || _notVorbis) return;
    }
    // A page of a stream the link never began would be taken for the start of a link.
    if (link.serials.count(serial) == 0) {
        refuse(OGG_HEADERS_NOT_WHOLE);
        return;
    }
    // vorbisfile steps back to the last page of the Vorbis stream from the link's end.
    if (serial == link.serial) {
        link.trailing = 0;
    } else if (_trailingPages + ++link.trailing > _caps.trailingPages) {
        refuse(OGG_TOO_MANY_TRAILING_PAGES);
        return;
    }
    if (!link.reading) { // its headers are all read
        if (serial == link.serial && ogg_page_granulepos(page) != -1) link.audio = true;
        return;
    }
    if (gap >= HEADER_SEARCH_BYTES) {
        refuse(OGG_HEADERS_NOT_WHOLE);
        return;
    }
    if (serial != link.serial) return;
    const int64_t pending = link.stream.body_fill - link.stream.body_returned;
    if (link.headers == 1) countCommentBytes(pending);
    if (link.headers == 2) countSetupHeaderBytes(pending);
    if (_verdict != OGG_WITHIN_BOUNDS) return;
    ogg_stream_pagein(&link.stream, page);
    readHeaders(link);
}

void OggCheck::beginLink() {
    _link = new (std::nothrow) Link;
    if (!_link) _notVorbis = true; // out of memory: the player will not open it either
}

// The link read so far has ended: another begins, or the song ends. Answers whether the
// reading goes on. After a link's headers vorbisfile reads on to the first page of its
// audio that gives a position: when the next link begins first, it takes that link's
// first page with it, and its search for the link after a later link begins past that
// page, to fail on the page after it.
bool OggCheck::endLink(bool another) {
    if (!_link) return true;
    if (_link->beginning) endBeginning(*_link);
    if (!_notVorbis && (_link->headers < HEADER_PACKETS || (another && !_firstLink && !_link->audio)))
        refuse(OGG_HEADERS_NOT_WHOLE);
    _trailingPages += _link->trailing;
    delete _link;
    _link = nullptr;
    _firstLink = false;
    return _verdict == OGG_WITHIN_BOUNDS && !_notVorbis;
}

// At the link's first page that begins no stream, or its end. vorbisfile finds where a
// link ends by the first page of a number the link did not begin: a link of several
// streams that shares a number with an earlier link could make it take a page inside a
// link for the start of one. A link of one stream may repeat one (as a song chained with
// itself does).
void OggCheck::endBeginning(Link& link) {
    link.beginning = false;
    if (!link.vorbis) {
        if (_firstLink)
            _notVorbis = true;
        else
            refuse(OGG_HEADERS_NOT_WHOLE);
        return;
    }
    for (int serial : link.serials) {
        if (link.serials.size() > 1 && _earlierSerials.count(serial) != 0) refuse(OGG_HEADERS_NOT_WHOLE);
    }
    _earlierSerials.insert(link.serials.begin(), link.serials.end());
}

// A beginning-of-stream page of a link that has no Vorbis stream yet: the stream is the
// link's when the page's first packet is a Vorbis identification header.
void OggCheck::takeVorbis(Link& link, ogg_page* page) {
    ogg_stream_init(&link.stream, ogg_page_serialno(page));
    ogg_stream_pagein(&link.stream, page);
    ogg_packet packet;
    if (ogg_stream_packetout(&link.stream, &packet) <= 0 || !packet.b_o_s ||
        !isVorbisHeader(&packet, IDENTIFICATION_TYPE)) {
        ogg_stream_clear(&link.stream);
        return;
    }
    link.vorbis = true;
    link.serial = ogg_page_serialno(page);
    vorbis_info_init(&link.info);
    vorbis_comment_init(&link.comment);
    link.reading = true;
    if (vorbis_synthesis_headerin(&link.info, &link.comment, &packet) != 0) {
        refuse(OGG_HEADERS_NOT_WHOLE);
        return;
    }
    link.channels = link.info.channels;
    link.headers = 1;
    readHeaders(link);
}

// The comment and setup headers of the link's Vorbis stream, each counted against the
// caps before libvorbis reads it. Whether libvorbis takes them is asked of libvorbis
// itself, as vorbisfile does: what it takes of one stream is within the caps by then.
void OggCheck::readHeaders(Link& link) {
    ogg_packet packet;
    while (_verdict == OGG_WITHIN_BOUNDS && link.headers < HEADER_PACKETS) {
        int result = ogg_stream_packetout(&link.stream, &packet);
        if (result == 0) return;
        if (result < 0 || (link.headers == 1 && !readComments(&packet)) ||
            (link.headers == 2 && !readSetup(&packet, link.channels)))
            break;
        if (vorbis_synthesis_headerin(&link.info, &link.comment, &packet) != 0) break;
        link.headers++;
    }
    if (link.headers < HEADER_PACKETS) refuse(OGG_HEADERS_NOT_WHOLE); // a hole or a header refused
    link.release();
}

// Reads the comment header's counts as libvorbis's _vorbis_unpack_comment does: the
// header is whole bytes, little-endian 32-bit lengths that count as negative from 2^31.
bool OggCheck::readComments(ogg_packet* packet) {
    if (!isVorbisHeader(packet, COMMENT_TYPE)) return true;
    const unsigned char* bytes = packet->packet;
    const int64_t size = packet->bytes;
    countCommentBytes(size);
    _commentBytes += size;
    if (_verdict != OGG_WITHIN_BOUNDS) return false;
    int64_t at = 1 + VORBIS_ID_LENGTH;
    auto number = [&](int64_t& value) {
        if (size - at < 4) return false;
        uint32_t word = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                        uint32_t(bytes[at + 3]) << 24;
        at += 4;
        value = static_cast<int32_t>(word);
        return value >= 0;
    };
    int64_t vendor = 0;
    if (!number(vendor) || vendor > size - 8) return true;
    at += vendor;
    int64_t comments = 0;
    if (at > size || !number(comments) || comments > (size - at) >> 2) return true;
    if (comments > _caps.comments) refuse(OGG_TOO_MANY_COMMENTS);
    // libvorbis keeps the vendor and every comment's text, the stream's for as long as the
    // song plays.
    countHeld(size + comments * COMMENT_RECORD_BYTES);
    return _verdict == OGG_WITHIN_BOUNDS;
}

// Counts what libvorbis holds of a setup header before libvorbis reads it: the stream
// keeps its part for as long as the song plays, and the decoding state of the largest
// stream counts once, as only the stream playing holds its own.
bool OggCheck::readSetup(ogg_packet* packet, int channels) {
    countSetupHeaderBytes(packet->bytes);
    _setupHeaderBytes += packet->bytes;
    if (_verdict != OGG_WITHIN_BOUNDS) return false;
    if (!isVorbisHeader(packet, SETUP_TYPE)) return true;
    SetupBytes bytes;
    switch (readSetupParts(packet, channels, _caps.bookEntries, bytes)) {
    case READ_PAST_CAP:
        refuse(OGG_BOOK_TOO_LARGE);
        return false;
    case READ_UNDECODABLE:
        refuse(OGG_BOOK_UNDECODABLE);
        return false;
    default:
        break;
    }
    _largestDecoding = std::max(_largestDecoding, bytes.decoding);
    countHeld(bytes.held);
    return _verdict == OGG_WITHIN_BOUNDS;
}

void OggCheck::countHeld(int64_t bytes) {
    _setupBytes += bytes;
    if (_setupBytes + _largestDecoding > _caps.setupBytes) refuse(OGG_SETUP_TOO_LARGE);
}

// What a stream's comment header holds before libvorbis has the whole of it: vorbisfile
// takes in the pages of a packet of any length, and libogg, libvorbis and vorbisfile
// each keep a copy of it. Bytes of the stream that are still to come out while the
// comment header is awaited are all the comment header's.
void OggCheck::countCommentBytes(int64_t pending) {
    if (_commentBytes + pending > _caps.commentBytes) refuse(OGG_COMMENTS_TOO_LARGE);
}

// The same for a stream's setup header: bytes still to come out while it is awaited are
// all its own, and libvorbis reads none past its framing bit, so they cost only copies.
void OggCheck::countSetupHeaderBytes(int64_t pending) {
    if (_setupHeaderBytes + pending > _caps.setupHeaderBytes) refuse(OGG_SETUP_HEADERS_TOO_LARGE);
}

OggVerdict checkOggSong(const void* data, size_t size, const OggCaps& caps) {
    OggCheck check(caps);
    check.feed(data, size);
    return check.finish();
}

OggVerdict checkOggFile(const char* path, const OggCaps& caps) {
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file) return OGG_WITHIN_BOUNDS;
    OggCheck check(caps);
    unsigned char* buffer = new (std::nothrow) unsigned char[FEED_BYTES];
    OggVerdict verdict = OGG_WITHIN_BOUNDS;
    size_t got = 0;
    while (buffer && verdict == OGG_WITHIN_BOUNDS && (got = fread(buffer, 1, FEED_BYTES, file)) > 0)
        verdict = check.feed(buffer, got);
    delete[] buffer;
    fclose(file);
    return check.finish();
}

void reportOggVerdict(const char* name, OggVerdict verdict, const OggCaps& caps) {
    const char* what = nullptr;
    long long cap = 0;
    switch (verdict) {
    case OGG_TOO_MANY_STREAMS:
        what = "logical streams";
        cap = caps.streams;
        break;
    case OGG_TOO_MANY_STRAY_CAPTURES:
        what = "\"OggS\" captures that start no page";
        cap = caps.strayCaptures;
        break;
    case OGG_TOO_MANY_STRAY_BYTES:
        what = "bytes outside its pages";
        cap = caps.strayBytes;
        break;
    case OGG_TOO_MANY_TRAILING_PAGES:
        what = "pages of other streams after the end of a link's Vorbis stream";
        cap = caps.trailingPages;
        break;
    case OGG_BOOK_TOO_LARGE:
        what = "entries in one Vorbis codebook";
        cap = caps.bookEntries;
        break;
    case OGG_SETUP_TOO_LARGE:
        what = "bytes of Vorbis setup held";
        cap = caps.setupBytes;
        break;
    case OGG_TOO_MANY_COMMENTS:
        what = "comments in one Vorbis stream";
        cap = caps.comments;
        break;
    case OGG_COMMENTS_TOO_LARGE:
        what = "bytes of Vorbis comment headers";
        cap = caps.commentBytes;
        break;
    case OGG_SETUP_HEADERS_TOO_LARGE:
        what = "bytes of Vorbis setup headers";
        cap = caps.setupHeaderBytes;
        break;
    case OGG_BOOK_UNDECODABLE:
        consoleLine(stderr, "Song '%s' not played: a Vorbis codebook of it cannot be decoded with\n",
                    name ? name : "");
        return;
    case OGG_HEADERS_NOT_WHOLE:
        consoleLine(stderr, "Song '%s' not played: a stream of it has no whole set of Vorbis headers\n",
                    name ? name : "");
        return;
    default:
        return;
    }
    consoleLine(stderr, "Song '%s' not played: more than the %lld %s a song may have\n", name ? name : "",
                cap, what);
}
