// What an Ogg Vorbis song may ask of vorbisfile and libvorbis, checked before the Ogg
// player is given it. Opening a song, vorbisfile reads the headers of every logical
// stream in it, following chained streams one link deeper each, and libvorbis builds
// every codebook as the stream's setup header states it: a book's entries are sorted on
// the stack of the thread that decodes (SDL's audio thread) and its tables are held while
// the song plays. A setup header of a few hundred bytes states books of millions of
// entries (they overflowed the stack: the reader crashed), a few megabytes of chained
// streams nest vorbisfile's search of the links as deep as there are streams, and every
// "OggS" that starts no page costs vorbisfile a checksum over up to 64 KiB each time its
// search passes it (4 MiB of them kept the reader busy for 36 s), and bytes that hold no
// page cost vorbisfile's search for the last page a pass over all of them for every 64 KiB
// of them (256 MiB of zeros behind a song kept the reader busy for 66 s). No real song
// comes near these caps.
#pragma once

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>

// Logical streams in one song: every beginning-of-stream page counts.
constexpr int32_t MAX_OGG_STREAMS = 1024;
// "OggS" captures that start no page of the song as libogg reads it from its start
// (inside other pages, in damaged parts, a page cut off at the end).
constexpr int32_t MAX_OGG_STRAY_CAPTURES = 64;
// Bytes that belong to no page (before, between and behind the pages, a page cut off at
// the end): room for a cut last page (at most 65,307 bytes) and tags that tools append.
constexpr int64_t MAX_OGG_STRAY_BYTES = int64_t(1) << 20;
// Entries of one codebook; libvorbis's encoder writes at most 6,561.
constexpr int64_t MAX_VORBIS_BOOK_ENTRIES = 16384;
// Entries and mapped values (entries times dimensions) of every book of every stream
// together; a stream of libvorbis's encoder has at most about 73,000.
constexpr int64_t MAX_VORBIS_BOOK_TOTAL = int64_t(1) << 22;
// Comments in one stream's comment header: libvorbis keeps some 44 bytes for each, held
// while the song plays, and an empty one takes 4 bytes of the song. Real songs carry a
// few dozen tags.
constexpr int64_t MAX_VORBIS_COMMENTS = 1024;

// The caps one check holds a song to; the defaults above unless a test lowers them.
struct OggCaps {
    int32_t streams = MAX_OGG_STREAMS;
    int32_t strayCaptures = MAX_OGG_STRAY_CAPTURES;
    int64_t strayBytes = MAX_OGG_STRAY_BYTES;
    int64_t bookEntries = MAX_VORBIS_BOOK_ENTRIES;
    int64_t bookTotal = MAX_VORBIS_BOOK_TOTAL;
    int64_t comments = MAX_VORBIS_COMMENTS;
};

enum OggVerdict {
    OGG_WITHIN_BOUNDS,
    OGG_TOO_MANY_STREAMS,
    OGG_TOO_MANY_STRAY_CAPTURES,
    OGG_TOO_MANY_STRAY_BYTES,
    OGG_BOOK_TOO_LARGE,
    OGG_BOOKS_TOO_LARGE,
    OGG_TOO_MANY_COMMENTS,
};

// Reads a song's bytes as they come (the pages through libogg as vorbisfile reads them,
// the comment and setup headers of every Vorbis stream as libvorbis does) and tells whether it stays
// within the caps. Once past one it stays past; a song that is no Ogg stream at all, or
// whose headers libvorbis refuses, is within them (the Ogg player does not take it).
class OggCheck {
public:
    explicit OggCheck(const OggCaps& caps = OggCaps());
    ~OggCheck();
    OggCheck(const OggCheck&) = delete;
    OggCheck& operator=(const OggCheck&) = delete;

    // The next bytes of the song; answers the verdict so far.
    OggVerdict feed(const void* data, size_t size);
    // The verdict over everything fed, the end of the song included.
    OggVerdict finish();

private:
    struct Stream;
    void readPages();
    void readPage(ogg_page* page);
    void readComments(ogg_packet* packet);
    void readSetup(ogg_packet* packet);
    void countBooks(int64_t amount);
    void countCaptures(const unsigned char* data, size_t size);
    void countStrays(int64_t strays);
    void countStrayBytes(int64_t bytes);

    OggCaps _caps;
    ogg_sync_state _sync;
    // The streams whose header packets are still being read, by serial number.
    std::unordered_map<int, Stream*> _streams;
    int32_t _streamCount = 0;
    int64_t _pages = 0;
    int64_t _captures = 0;
    int _captureMatched = 0; // bytes of "OggS" matched at the end of what was fed
    int64_t _failedCaptures = 0;
    int64_t _strayBytes = 0;
    int64_t _bookTotal = 0;
    OggVerdict _verdict = OGG_WITHIN_BOUNDS;
};

OggVerdict checkOggSong(const void* data, size_t size, const OggCaps& caps = OggCaps());
// The song in the file at path; within the caps when the file does not open.
OggVerdict checkOggFile(const char* path, const OggCaps& caps = OggCaps());

// One line on standard error: the song of that name is not played, and which cap it passed.
void reportOggVerdict(const char* name, OggVerdict verdict, const OggCaps& caps = OggCaps());
