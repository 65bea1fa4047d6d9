#include "OggCheck.h"

#include "ConsoleLine.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Bytes handed to libogg at a time: a page is at most 65,307 bytes.
const size_t FEED_BYTES = 64 * 1024;
const char CAPTURE[] = "OggS";
const int CAPTURE_LENGTH = 4;
const int HEADER_PACKETS = 3;
const unsigned char IDENTIFICATION_TYPE = 1;
const unsigned char COMMENT_TYPE = 3;
const unsigned char SETUP_TYPE = 5;
const char VORBIS_ID[] = "vorbis";
const long VORBIS_ID_LENGTH = 6;
const long BOOK_SYNC = 0x564342;
const int MAX_BOOK_BITS = 24;
const long MAX_CODEWORD_LENGTH = 32;

int bitsOf(int64_t value) {
    int bits = 0;
    for (; value > 0; value >>= 1)
        bits++;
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

} // namespace

struct OggCheck::Stream {
    ogg_stream_state state;
    int packets = 0;
};

OggCheck::OggCheck(const OggCaps& caps) : _caps(caps) {
    ogg_sync_init(&_sync);
}

OggCheck::~OggCheck() {
    ogg_sync_clear(&_sync);
    for (auto& entry : _streams) {
        ogg_stream_clear(&entry.second->state);
        delete entry.second;
    }
}

OggVerdict OggCheck::feed(const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    while (_verdict == OGG_WITHIN_BOUNDS && size > 0) {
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
    // A page cut off at the end holds no page either.
    countStrayBytes(_sync.fill - _sync.returned);
    // Every capture that began no page is one vorbisfile's searches may stop at.
    countStrays(_captures - _pages);
    return _verdict;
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
    if (_verdict == OGG_WITHIN_BOUNDS && strays > _caps.strayCaptures) _verdict = OGG_TOO_MANY_STRAY_CAPTURES;
}

void OggCheck::countStrayBytes(int64_t bytes) {
    _strayBytes += bytes;
    if (_verdict == OGG_WITHIN_BOUNDS && _strayBytes > _caps.strayBytes) _verdict = OGG_TOO_MANY_STRAY_BYTES;
}

void OggCheck::readPages() {
    while (_verdict == OGG_WITHIN_BOUNDS) {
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
            continue;
        }
        _pages++;
        readPage(&page);
    }
}

void OggCheck::readPage(ogg_page* page) {
    const int serial = ogg_page_serialno(page);
    if (ogg_page_bos(page)) {
        if (++_streamCount > _caps.streams) {
            _verdict = OGG_TOO_MANY_STREAMS;
            return;
        }
        // A stream begun again under the same number starts its headers anew.
        auto found = _streams.find(serial);
        if (found != _streams.end()) {
            ogg_stream_clear(&found->second->state);
            delete found->second;
            _streams.erase(found);
        }
        Stream* stream = new (std::nothrow) Stream;
        if (!stream) return;
        ogg_stream_init(&stream->state, serial);
        _streams[serial] = stream;
    }
    auto found = _streams.find(serial);
    if (found == _streams.end()) return;
    Stream* stream = found->second;
    ogg_stream_pagein(&stream->state, page);
    bool done = false;
    ogg_packet packet;
    while (!done && _verdict == OGG_WITHIN_BOUNDS) {
        int result = ogg_stream_packetout(&stream->state, &packet);
        if (result == 0) return;
        if (result < 0) {
            done = true; // a hole in the headers: libvorbis gets no setup from it
        } else if (stream->packets == 0) {
            done = !isVorbisHeader(&packet, IDENTIFICATION_TYPE);
        } else if (stream->packets == 1) {
            readComments(&packet);
        } else if (stream->packets == HEADER_PACKETS - 1) {
            readSetup(&packet);
            done = true;
        }
        stream->packets++;
    }
    ogg_stream_clear(&stream->state);
    delete stream;
    _streams.erase(found);
}

void OggCheck::countBooks(int64_t amount) {
    _bookTotal += amount;
    if (_verdict == OGG_WITHIN_BOUNDS && _bookTotal > _caps.bookTotal) _verdict = OGG_BOOKS_TOO_LARGE;
}

// Reads the comment header's counts as libvorbis's _vorbis_unpack_comment does: the
// header is whole bytes, little-endian 32-bit lengths that count as negative from 2^31.
void OggCheck::readComments(ogg_packet* packet) {
    if (!isVorbisHeader(packet, COMMENT_TYPE)) return;
    const unsigned char* bytes = packet->packet;
    const int64_t size = packet->bytes;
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
    if (!number(vendor) || vendor > size - 8) return;
    at += vendor;
    int64_t comments = 0;
    if (at > size || !number(comments) || comments > (size - at) >> 2) return;
    if (comments > _caps.comments) _verdict = OGG_TOO_MANY_COMMENTS;
}

// Reads the codebooks as libvorbis's vorbis_staticbook_unpack does, bit for bit, and
// counts what it would build of each before it builds it. Where libvorbis would refuse
// the header, the reading stops: what was counted so far is all libvorbis takes.
void OggCheck::readSetup(ogg_packet* packet) {
    if (!isVorbisHeader(packet, SETUP_TYPE)) return;
    oggpack_buffer bits;
    oggpack_readinit(&bits, packet->packet, static_cast<int>(packet->bytes));
    oggpack_adv(&bits, static_cast<int>(8 * (1 + VORBIS_ID_LENGTH)));
    const long books = oggpack_read(&bits, 8) + 1;
    for (long book = 0; book < books && _verdict == OGG_WITHIN_BOUNDS; book++) {
        if (oggpack_read(&bits, 24) != BOOK_SYNC) return;
        const long dim = oggpack_read(&bits, 16);
        const long entries = oggpack_read(&bits, 24);
        if (dim < 0 || entries < 0 || bitsOf(dim) + bitsOf(entries) > MAX_BOOK_BITS) return;
        if (entries > _caps.bookEntries) {
            _verdict = OGG_BOOK_TOO_LARGE;
            return;
        }
        switch (oggpack_read(&bits, 1)) {
        case 0: {
            const long sparse = oggpack_read(&bits, 1);
            if ((entries * (sparse ? 1 : 5) + 7) >> 3 > bytesLeft(&bits)) return;
            countBooks(entries);
            for (long i = 0; i < entries; i++) {
                if ((!sparse || oggpack_read(&bits, 1) != 0) && oggpack_read(&bits, 5) < 0) return;
            }
            break;
        }
        case 1: {
            long length = oggpack_read(&bits, 5) + 1;
            if (length == 0) return;
            countBooks(entries);
            for (long i = 0; i < entries;) {
                const long run = oggpack_read(&bits, bitsOf(entries - i));
                if (run < 0 || length > MAX_CODEWORD_LENGTH || run > entries - i ||
                    (run > 0 && (run - 1) >> (length - 1) > 1))
                    return;
                i += run;
                length++;
            }
            break;
        }
        default:
            return;
        }
        const long mapping = oggpack_read(&bits, 4);
        if (mapping == 0) continue;
        if (mapping != 1 && mapping != 2) return;
        oggpack_adv(&bits, 64); // the smallest value and the step
        const long quantBits = oggpack_read(&bits, 4) + 1;
        if (oggpack_read(&bits, 1) < 0) return;
        const int64_t values = mapping == 1 ? latticeValues(entries, dim) : int64_t(entries) * dim;
        if ((values * quantBits + 7) >> 3 > bytesLeft(&bits)) return;
        // Decoding unpacks a value of every dimension for every entry.
        countBooks(int64_t(entries) * dim);
        if (_verdict != OGG_WITHIN_BOUNDS) return;
        long last = 0;
        for (int64_t i = 0; i < values; i++)
            last = oggpack_read(&bits, static_cast<int>(quantBits));
        if (values > 0 && last == -1) return;
    }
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
    case OGG_BOOK_TOO_LARGE:
        what = "entries in one Vorbis codebook";
        cap = caps.bookEntries;
        break;
    case OGG_BOOKS_TOO_LARGE:
        what = "entries and values in its Vorbis codebooks together";
        cap = caps.bookTotal;
        break;
    case OGG_TOO_MANY_COMMENTS:
        what = "comments in one Vorbis stream";
        cap = caps.comments;
        break;
    default:
        return;
    }
    consoleLine(stderr, "Song '%s' not played: more than the %lld %s a song may have\n", name ? name : "",
                cap, what);
}
