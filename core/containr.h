// The magazine's data file: a RAR 2.x/3.x archive named "*.dat" in the working folder,
// stored plain or scrambled byte by byte (containr_scramble.h).
//
// Opening finds the file, tells the two forms apart, lists the archive's members into
// the member tree (File records), adds the sound and music files lying loose in the
// working folder and the "?edit.txt" placeholder, installs the magazine's fonts and reads
// visited.txt. Later the container serves member loads: positioned, descrambled reads and
// the unpacking of packed members. Closing writes visited.txt and destroys the members.
// The archive is never written. Everything goes through the System's one current file,
// on the main thread.
#pragma once

#include "containr_scramble.h"

#include <cstddef>
#include <cstdint>

class File;
class Tree;

// Sees a member's output grow while the container unpacks it.
class UnpackWatch {
public:
    // The decoder wrote its next piece of output, size bytes; the first kept bytes of the
    // output are in place (the piece's among them while there is room). False stops the
    // unpacking there.
    virtual bool grown(const uint8_t* output, uint32_t kept, const uint8_t* piece, uint32_t size) = 0;

protected:
    ~UnpackWatch() = default;
};

// The answers of Container::unpack_member and unpack_head.
enum UnpackResult {
    UNPACK_DONE,     // the member's bytes, their CRC checked (unpack_head: the decoder ended)
    UNPACK_DAMAGED,  // the member's own bytes are at fault: they do not decode, or not to their size or CRC
    UNPACK_NOT_DONE, // the read came short or memory ran out: nothing is known against the member
    UNPACK_STOPPED,  // the watch stopped the unpacking
};

// RAR block types.
enum BlockType : uint8_t {
    BLOCK_MAIN = 0x73,
    BLOCK_FILE = 0x74,
    BLOCK_SUB = 0x7a, // new-style sub-block: listed like a file
    BLOCK_END = 0x7b,
};

// HEAD_FLAGS bits the reader looks at.
enum HeadFlags : uint16_t {
    MAIN_VOLUME = 0x0001,
    MAIN_LOCKED = 0x0004,
    MAIN_ENCRYPTED_HEADERS = 0x0080,
    MAIN_REFUSED = MAIN_VOLUME | MAIN_LOCKED | MAIN_ENCRYPTED_HEADERS,

    HEAD_SPLIT_BEFORE = 0x0001, // continued from the previous volume
    HEAD_SPLIT_AFTER = 0x0002,  // continued in the next volume
    HEAD_ENCRYPTED = 0x0004,
    HEAD_REFUSED = HEAD_SPLIT_BEFORE | HEAD_SPLIT_AFTER | HEAD_ENCRYPTED,
    HEAD_SOLID = 0x0010,
    HEAD_DIRECTORY = 0x00E0, // all three dictionary bits
    HEAD_LARGE = 0x0100,     // HIGH_PACK_SIZE and HIGH_UNP_SIZE follow ATTR
    HEAD_SALT = 0x0400,
    HEAD_EXT_TIME = 0x1000,
    HEAD_LONG_BLOCK = 0x8000, // a skipped block is followed by ADD_SIZE bytes of data
};

// The old-style directory attribute (with UNP_VER below 20).
constexpr uint32_t ATTR_DIRECTORY = 0x10;

// Sizes fixed by the file format.
constexpr int32_t MARKER_SIZE = 7;         // "Rar!" 0x1A 0x07 0x00 at position 0
constexpr uint16_t MAIN_HEADER_SIZE = 13;  // base header, RESERVED1, RESERVED2
constexpr uint16_t BASE_HEADER_SIZE = 7;   // HEAD_CRC, HEAD_TYPE, HEAD_FLAGS, HEAD_SIZE
constexpr uint16_t LONG_HEADER_SIZE = 11;  // base header and ADD_SIZE
constexpr uint16_t FILE_HEADER_SIZE = 32;  // a file block's fields up to the name
constexpr uint16_t LARGE_HEADER_SIZE = 40; // the same with the two high size halves
constexpr uint16_t SALT_SIZE = 8;
constexpr uint32_t NAME_READ_LIMIT = 4095;   // bytes of FILE_NAME that are read
constexpr uint32_t MEMBER_NAME_LIMIT = 1023; // characters of a member name that are kept
constexpr uint32_t DECODER_MIN_VERSION = 13;
constexpr uint32_t DECODER_MAX_VERSION = 29;
constexpr uint8_t METHOD_STORED = 0x30; // '0'

// One block header as read_block_header reads it. Fields past HEAD_SIZE are set only
// for file blocks and new-style sub-blocks; the rest are zero.
struct BlockHeader {
    uint16_t head_crc;
    uint8_t head_type;
    uint16_t head_flags;
    uint16_t head_size;
    uint32_t pack_size;
    uint32_t unp_size;
    uint8_t host_os;
    uint32_t file_crc;
    uint32_t ftime;
    uint8_t unp_ver;
    uint8_t method;
    uint16_t name_size;
    uint32_t attr;
    uint32_t high_pack_size;
    uint32_t high_unp_size;
    char name[NAME_READ_LIMIT + 1]; // the bytes read of FILE_NAME, NUL-terminated
};

class Container {
public:
    bool scrambled = false;         // the data file is in variant 1
    int32_t position = 0;           // file position of the next byte read
    File* members = nullptr;        // root of the member tree; null = none
    File* last_found = nullptr;     // the answer of the latest find_member
    char* data_file_name = nullptr; // owned: the name found for "*.dat"
    int32_t article_count = 0;      // ".txt" members of the archive but "config.txt"

    Container() = default;
    ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // Finds, checks and lists the data file; true when the magazine can be read. False
    // leaves the error text ("No *.dat file", "Cannot access *.dat file", "Error in *.dat
    // file") with System::set_error_message.
    bool open();
    // The member of that name ('\' and '/' alike), also kept as last_found; null when none.
    File* find_member(const char* name);
    // Moves the current file's read position; position follows on success.
    bool seek(int32_t new_position);
    // Reads length bytes of the current file, descrambled by their own positions.
    bool read(void* buffer, uint32_t length);
    // Unpacks the member whose packed_size bytes start at the current position into
    // output (unpacked_size bytes) with the RAR method `version`; done when the unpacked
    // bytes' CRC-32 equals crc (output the decoder did not reach is zeros, and counts). The
    // packed bytes are read as the decoder asks for them, so a watch (when given) that stops
    // the unpacking after a piece leaves the rest of the member unread. The data file must
    // be open and positioned at the member's data.
    UnpackResult unpack_member(uint8_t* output, uint32_t packed_size, uint32_t unpacked_size,
                               uint32_t version, uint32_t crc, UnpackWatch* watch = nullptr);
    // The same for a look at the member's first capacity bytes (fewer than unpacked_size),
    // in the decoder's window of window bytes (containr_unrar.h), which decodes them
    // exactly and in far less time than the whole: the output the decoder writes is kept
    // in output up to capacity, and watch sees it after every piece and stops the unpacking
    // when it has seen enough (it must by capacity, or the rest is decoded for nothing).
    // UNPACK_DONE: the decoder ended before the watch stopped it (no CRC is checked). *kept
    // is what output holds.
    UnpackResult unpack_head(uint8_t* output, uint32_t capacity, uint32_t packed_size, uint32_t unpacked_size,
                             uint32_t version, size_t window, UnpackWatch& watch, uint32_t* kept);
    // Reads the block at block_position into header and sets block_position to where the
    // next block starts (64-bit: HEAD_SIZE + PACK_SIZE can pass 4 GiB in a hostile file).
    // A base header that cannot be read answers true with type BLOCK_END: an archive
    // that simply ends is complete. False when the seek, or a read of a file block's
    // further fields, fails.
    bool read_block_header(BlockHeader& header, int64_t& block_position, uint8_t& type);
    // Writes visited.txt and destroys the member tree.
    void close();

private:
    // Unpacks into output as unpack_head says, output past capacity not kept; *kept is what
    // was, *crc the CRC-32 of all the decoder wrote when it ended (UNPACK_DONE, no CRC
    // checked).
    UnpackResult unpack_pieces(uint8_t* output, uint32_t capacity, uint32_t packed_size,
                               uint32_t unpacked_size, uint32_t version, size_t window, UnpackWatch* watch,
                               uint32_t* kept, uint32_t* crc);
    bool read_u8(uint8_t& value);
    bool read_u16(uint16_t& value);
    bool read_u32(uint32_t& value);
    // Reads and drops count bytes (parts of a header that are never used).
    bool skip(uint32_t count);
    // The marker, the variant and the main header; head_size is the main header's size.
    bool read_main_header(uint16_t& head_size);
    // Lists the blocks from the first one, at next, to the end of the archive.
    bool list_blocks(int64_t next);
    // A file block or sub-block: refused (false), skipped, or a new member.
    bool add_member(const BlockHeader& header, int64_t block_start);
    void add_loose_files();
    void add_member_node(File* file);
    // Members listed from the archive wait here in archive order until hang_listed builds
    // them into the member tree, in n log n, as the tree inserting them one by one makes.
    void list_member(File* file);
    void hang_listed();

    Tree** listed = nullptr; // owned array; the Files go to the tree
    uint32_t listed_count = 0;
    uint32_t listed_capacity = 0;
    void read_visited();
};

// The one container of the run.
extern Container the_container;
// The variant found at open: 0 plain, 1 scrambled, -1 none (the open failed).
extern int32_t container_variant;
// The descrambling table of that variant, filled at open.
extern uint8_t scramble_table[SCRAMBLE_TABLE_SIZE];

// Adds the article given on the command line (the configuration's copy of
// USER_STRING_ARTICLE) as a loose text member and makes it the main article.
void add_user_article();
