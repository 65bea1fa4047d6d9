// What an Ogg Vorbis song may ask of vorbisfile and libvorbis, checked before the Ogg
// player is given it. Opening a song, vorbisfile reads the headers of every logical
// stream in it, following chained streams one link deeper each, and libvorbis builds
// every codebook as the stream's setup header states it: a book's entries are sorted on
// the stack of the thread that decodes (SDL's audio thread) and its tables are held while
// the song plays. A setup header of a few hundred bytes states books of millions of
// entries (they overflowed the stack: the reader crashed), a few megabytes of chained
// streams nest vorbisfile's search of the links as deep as there are streams, and every
// "OggS" that starts no page costs vorbisfile a checksum over up to 64 KiB each time its
// search passes it (4 MiB of them kept the reader busy for 36 s). Bytes that hold no page
// cost vorbisfile's search for the last page a pass over all of them for every 64 KiB of
// them (a second of song and zeros to 256 MiB took 69 s). libvorbis holds every stream's
// setup while the song plays (1,024 streams of 64 floors, residues and mappings took
// 456 MB), and when a link of a chain has no whole set of Vorbis headers, vorbisfile's
// open fails and keeps the setups of the links it read before. A comment header is copied
// by libogg, libvorbis and vorbisfile each, under the audio lock (one comment of 150 MiB
// kept the reader busy 8 to 15 s at every start). No real song comes near these caps. And
// libvorbis reads codebooks it builds no decoder of: vorbisfile then sets the decoder up
// again on the books built until then, and libvorbis divides by zero (the reader ended).
#pragma once

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <unordered_set>

// Logical streams in one song: every beginning-of-stream page counts.
constexpr int32_t MAX_OGG_STREAMS = 1024;
// "OggS" captures that start no page of the song as libogg reads it from its start
// (inside other pages, in damaged parts, a page cut off at the end).
constexpr int32_t MAX_OGG_STRAY_CAPTURES = 64;
// Bytes that belong to no page (before, between and behind the pages, a page cut off at
// the end): room for a cut last page (at most 65,307 bytes) and tags that tools append.
constexpr int64_t MAX_OGG_STRAY_BYTES = int64_t(1) << 20;
// Pages of a link's other streams after the last page of its Vorbis stream (in all links
// together): vorbisfile finds the end of a link's Vorbis stream by stepping back from the
// link's end one page at a time, reading up to 64 KiB before each (2 MB of small pages of
// another stream behind a song took 8 s). Real songs have none, or a few video frames.
constexpr int32_t MAX_OGG_TRAILING_PAGES = 1024;
// Entries of one codebook; libvorbis's encoder writes at most 6,561.
constexpr int64_t MAX_VORBIS_BOOK_ENTRIES = 16384;
// Bytes libvorbis holds of the setups of all the song's streams together while it plays:
// each stream's codebooks (as decoding tables once it has played), floors, residues and
// mappings, and the decoding tables of the one stream playing. A stream of libvorbis's
// encoder holds about 80 KB once played, so some 800 such streams fit.
constexpr int64_t MAX_VORBIS_SETUP_BYTES = int64_t(64) << 20;
// Comments in one stream's comment header: libvorbis keeps some 44 bytes for each, held
// while the song plays, and an empty one takes 4 bytes of the song. Real songs carry a
// few dozen tags.
constexpr int64_t MAX_VORBIS_COMMENTS = 1024;
// Bytes of the comment headers of all the song's streams together, vendor texts
// included, as libvorbis keeps them while the song plays (and counted with the setups);
// libogg and vorbisfile copy each as it is read. Cover art in a comment takes a few
// megabytes.
constexpr int64_t MAX_VORBIS_COMMENT_BYTES = int64_t(16) << 20;
// Bytes of the setup headers of all the song's streams together, as their packets come:
// libogg and vorbisfile take in a packet of any length, bytes after its framing bit
// included, though libvorbis keeps only what it reads of it. libvorbis's encoder writes
// setups of 2 to 11 KB (11 KB for six channels at its highest quality), so every stream
// of a song at the streams' cap has room for one of 16 KiB.
constexpr int64_t MAX_VORBIS_SETUP_HEADER_BYTES = int64_t(16) << 20;

// The caps one check holds a song to; the defaults above unless a test lowers them.
struct OggCaps {
    int32_t streams = MAX_OGG_STREAMS;
    int32_t strayCaptures = MAX_OGG_STRAY_CAPTURES;
    int64_t strayBytes = MAX_OGG_STRAY_BYTES;
    int32_t trailingPages = MAX_OGG_TRAILING_PAGES;
    int64_t bookEntries = MAX_VORBIS_BOOK_ENTRIES;
    int64_t setupBytes = MAX_VORBIS_SETUP_BYTES;
    int64_t comments = MAX_VORBIS_COMMENTS;
    int64_t commentBytes = MAX_VORBIS_COMMENT_BYTES;
    int64_t setupHeaderBytes = MAX_VORBIS_SETUP_HEADER_BYTES;
};

enum OggVerdict {
    OGG_WITHIN_BOUNDS,
    OGG_TOO_MANY_STREAMS,
    OGG_TOO_MANY_STRAY_CAPTURES,
    OGG_TOO_MANY_STRAY_BYTES,
    OGG_TOO_MANY_TRAILING_PAGES,
    OGG_BOOK_TOO_LARGE,
    OGG_SETUP_TOO_LARGE,
    OGG_TOO_MANY_COMMENTS,
    OGG_COMMENTS_TOO_LARGE,
    OGG_SETUP_HEADERS_TOO_LARGE,
    // A codebook libvorbis reads but builds no decoder of, or one it would divide by zero
    // with.
    OGG_BOOK_UNDECODABLE,
    // A link of the song has a Vorbis stream whose headers are not all there or that
    // libvorbis refuses, or a later link has no Vorbis stream, or its pages are not whole
    // streams as vorbisfile finds its links by them.
    OGG_HEADERS_NOT_WHOLE,
};

// Reads a song's bytes as they come (the pages through libogg as vorbisfile reads them,
// the links of a chain as vorbisfile finds them, and the headers of each link's Vorbis
// stream as libvorbis reads them) and tells whether it stays within the caps and whether
// vorbisfile opens it without failing on a later link. Once past a cap it stays past; a
// song whose first link has no Vorbis stream, or that holds no page at all, is within
// them (vorbisfile refuses it at once, keeping nothing).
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
    struct Link;
    void readPages();
    void readPage(ogg_page* page, int64_t gap);
    void beginLink();
    bool endLink(bool another);
    void endBeginning(Link& link);
    void takeVorbis(Link& link, ogg_page* page);
    void readHeaders(Link& link);
    bool readComments(ogg_packet* packet);
    bool readSetup(ogg_packet* packet, int channels);
    void countHeld(int64_t bytes);
    void countCommentBytes(int64_t pending);
    void countSetupHeaderBytes(int64_t pending);
    void countCaptures(const unsigned char* data, size_t size);
    void countStrays(int64_t strays);
    void countStrayBytes(int64_t bytes);
    void refuse(OggVerdict verdict);

    OggCaps _caps;
    ogg_sync_state _sync;
    Link* _link = nullptr; // the link being read
    bool _firstLink = true;
    // The song's first link holds no Vorbis stream: vorbisfile refuses the song at once.
    bool _notVorbis = false;
    std::unordered_set<int> _earlierSerials; // of the links before this one
    int32_t _streamCount = 0;
    int64_t _pages = 0;
    int64_t _captures = 0;
    int _captureMatched = 0; // bytes of "OggS" matched at the end of what was fed
    int64_t _failedCaptures = 0;
    int64_t _strayBytes = 0;
    int64_t _strayRun = 0;         // stray bytes since the last page
    int64_t _trailingPages = 0;    // of the links before this one
    int64_t _setupBytes = 0;       // held while the song plays: setups and comments
    int64_t _commentBytes = 0;     // of the streams' comment headers before this one
    int64_t _setupHeaderBytes = 0; // of the streams' setup headers before this one
    int64_t _largestDecoding = 0;
    OggVerdict _verdict = OGG_WITHIN_BOUNDS;
};

OggVerdict checkOggSong(const void* data, size_t size, const OggCaps& caps = OggCaps());
// The song in the file at path; within the caps when the file does not open.
OggVerdict checkOggFile(const char* path, const OggCaps& caps = OggCaps());

// One line on standard error: the song of that name is not played, and which cap it
// passed or what is not whole.
void reportOggVerdict(const char* name, OggVerdict verdict, const OggCaps& caps = OggCaps());
