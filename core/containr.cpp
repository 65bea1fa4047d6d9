#include "containr.h"

#include "Article.h"
#include "File.h"
#include "MagazineConfig.h"
#include "StringHelpers.h"
#include "System.h"
#include "TextFile.h"
#include "Tree.h"
#include "containr_unrar.h"

#include <cstring>
#include <new>

Container the_container;
int32_t container_variant = 0;
uint8_t scramble_table[SCRAMBLE_TABLE_SIZE];

namespace {

const char* const ERROR_NO_FILE = "No *.dat file";
const char* const ERROR_ACCESS = "Cannot access *.dat file";
const char* const ERROR_DATA = "Error in *.dat file";

const uint8_t RAR_MARKER[MARKER_SIZE] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};

// The listing array starts this large and doubles.
constexpr uint32_t LISTED_STEP = 64;

// The highest position a System file operation can name.
constexpr int64_t POSITION_LIMIT = 0x7FFFFFFF;

// Sound and music files that join the member tree when they lie loose in the working folder.
bool loose_type(FileType type) {
    return type == FILE_WAV || (type >= FILE_XM && type <= FILE_OGG);
}

void write_visited_name(File* file) {
    if (!file->visited) return;
    // Write results are ignored: a visited list that cannot be written is only lost.
    the_system->write_file(file->name, static_cast<int32_t>(std::strlen(file->name)));
    the_system->write_file("\r\n", 2);
}

} // namespace

Container::~Container() {
    delete[] data_file_name;
}

bool Container::seek(int32_t new_position) {
    if (!the_system->seek_file(new_position)) return false;
    position = new_position;
    return true;
}

bool Container::read(void* buffer, uint32_t length) {
    if (length > static_cast<uint32_t>(POSITION_LIMIT)) return false;
    if (!the_system->read_file(buffer, static_cast<int32_t>(length))) return false;
    if (scrambled)
        scramble_apply(scramble_table, static_cast<uint8_t*>(buffer), length,
                       static_cast<uint32_t>(position));
    // A complete read ends inside a file whose size is a 32-bit integer.
    position = static_cast<int32_t>(position + static_cast<int64_t>(length));
    return true;
}

bool Container::read_u8(uint8_t& value) {
    return read(&value, 1);
}

bool Container::read_u16(uint16_t& value) {
    uint8_t bytes[2];
    if (!read(bytes, 2)) return false;
    value = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    return true;
}

bool Container::read_u32(uint32_t& value) {
    uint8_t bytes[4];
    if (!read(bytes, 4)) return false;
    value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
            static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return true;
}

bool Container::skip(uint32_t count) {
    uint8_t bytes[256];
    while (count > 0) {
        uint32_t part = count < sizeof bytes ? count : static_cast<uint32_t>(sizeof bytes);
        if (!read(bytes, part)) return false;
        count -= part;
    }
    return true;
}

bool Container::open() {
    the_system->set_error_message(ERROR_NO_FILE);
    char pattern[] = "*.dat";
    char* found = pattern;
    if (!the_system->find_one_file(&found)) return false;
    delete[] data_file_name;
    data_file_name = found == pattern ? str_dup(pattern) : found;

    the_system->set_error_message(ERROR_ACCESS);
    if (!the_system->open_file(data_file_name)) return false;

    // From here on every failure keeps this text.
    the_system->set_error_message(ERROR_DATA);
    scrambled = false;
    position = 0;
    article_count = 0;
    uint16_t main_size = 0;
    bool listed_all =
        read_main_header(main_size) && list_blocks(MARKER_SIZE + static_cast<int64_t>(main_size));
    // What was listed joins the tree also when the listing failed, as it always has.
    hang_listed();
    if (!listed_all) {
        // The System has one current file: leave none behind.
        the_system->close_file();
        return false;
    }
    the_system->close_file();
    // Every member is decoded with it from here on; a page's heads each once.
    unrar_keep_decoder();

    if (members) install_fonts(members);
    add_loose_files();
    add_member_node(new File(str_dup("?edit.txt"), FILE_TEXT));
    members = static_cast<File*>(Tree::rebalance(members));
    the_system->set_error_message(nullptr);
    read_visited();
    return true;
}

bool Container::read_main_header(uint16_t& head_size) {
    uint8_t marker[MARKER_SIZE];
    if (!read(marker, MARKER_SIZE)) return false;
    uint32_t file_size = static_cast<uint32_t>(the_system->get_file_size());
    container_variant = -1;
    for (int variant = 0; variant < SCRAMBLE_VARIANT_COUNT; ++variant) {
        scramble_fill_table(scramble_table, file_size, variant);
        uint8_t copy[MARKER_SIZE];
        std::memcpy(copy, marker, MARKER_SIZE);
        scramble_apply(scramble_table, copy, MARKER_SIZE, 0);
        if (std::memcmp(copy, RAR_MARKER, MARKER_SIZE) == 0) {
            container_variant = variant;
            break;
        }
    }
    if (container_variant < 0) return false;
    scrambled = container_variant > 0;

    uint16_t head_crc, head_flags, reserved1;
    uint8_t head_type;
    uint32_t reserved2;
    if (!read_u16(head_crc) || !read_u8(head_type) || !read_u16(head_flags) || !read_u16(head_size))
        return false;
    if (head_type != BLOCK_MAIN) return false;
    if (!read_u16(reserved1) || !read_u32(reserved2)) return false;
    if (head_flags & MAIN_REFUSED) return false;
    // The first block starts behind the main header: a smaller size would point into it.
    if (head_size < MAIN_HEADER_SIZE) return false;
    return true;
}

bool Container::list_blocks(int64_t next) {
    BlockHeader header;
    for (;;) {
        // A block that would start past any 32-bit position lies past the end of the file.
        if (next > POSITION_LIMIT) return true;
        int64_t start = next;
        uint8_t type = 0;
        if (!read_block_header(header, next, type)) return false;
        if (type == BLOCK_END) return true;
        if (type == BLOCK_MAIN) return false;
        if (type == BLOCK_FILE || type == BLOCK_SUB) {
            if (!add_member(header, start)) return false;
        } else {
            if (header.head_flags & HEAD_LONG_BLOCK) {
                uint32_t add_size;
                if (header.head_size < LONG_HEADER_SIZE || !read_u32(add_size)) return false;
                next += add_size;
            }
            if (next > POSITION_LIMIT) return true;
            if (!seek(static_cast<int32_t>(next))) return false;
        }
        // Sizes are untrusted: a walk that does not move forward would never end.
        if (next <= start) return false;
    }
}

bool Container::read_block_header(BlockHeader& header, int64_t& block_position, uint8_t& type) {
    if (block_position < 0 || block_position > POSITION_LIMIT || !seek(static_cast<int32_t>(block_position)))
        return false;
    std::memset(&header, 0, sizeof header);
    if (!read_u16(header.head_crc) || !read_u8(header.head_type) || !read_u16(header.head_flags) ||
        !read_u16(header.head_size)) {
        type = BLOCK_END;
        return true;
    }
    // A header smaller than the base header would put the next block inside this one.
    if (header.head_size < BASE_HEADER_SIZE) return false;
    type = header.head_type;
    block_position += header.head_size;
    if (type != BLOCK_FILE && type != BLOCK_SUB) return true;

    if (!read_u32(header.pack_size) || !read_u32(header.unp_size) || !read_u8(header.host_os) ||
        !read_u32(header.file_crc) || !read_u32(header.ftime) || !read_u8(header.unp_ver) ||
        !read_u8(header.method) || !read_u16(header.name_size) || !read_u32(header.attr))
        return false;
    uint32_t fixed_size = FILE_HEADER_SIZE;
    if (header.head_flags & HEAD_LARGE) {
        // Only the low halves are used: sizes past 4 GiB cannot be loaded anyway.
        if (!read_u32(header.high_pack_size) || !read_u32(header.high_unp_size)) return false;
        fixed_size = LARGE_HEADER_SIZE;
    }
    // The header must hold its own fields and name; the member's data starts behind it.
    if (header.head_size < fixed_size + header.name_size) return false;
    uint32_t name_read = header.name_size < NAME_READ_LIMIT ? header.name_size : NAME_READ_LIMIT;
    if (!read(header.name, name_read) || !skip(header.name_size - name_read)) return false;
    header.name[name_read] = '\0';

    if (type == BLOCK_SUB) {
        int32_t data_size = header.head_size - header.name_size - FILE_HEADER_SIZE;
        if (header.head_flags & HEAD_SALT) data_size -= SALT_SIZE;
        if (data_size > 0 && !skip(static_cast<uint32_t>(data_size))) return false;
    }
    if ((header.head_flags & HEAD_SALT) && !skip(SALT_SIZE)) return false;
    if (header.head_flags & HEAD_EXT_TIME) {
        // Four 4-bit groups from the top down: modification, creation, access, archiving.
        uint16_t ext_flags;
        if (!read_u16(ext_flags)) return false;
        for (int i = 0; i < 4; ++i) {
            unsigned group = (ext_flags >> ((3 - i) * 4)) & 0xF;
            if (!(group & 8)) continue;
            // The modification time is FTIME; the others carry their own DOS time.
            if (i > 0 && !skip(4)) return false;
            if (!skip(group & 3)) return false;
        }
    }
    if (type == BLOCK_FILE && header.unp_ver < 20 && (header.attr & ATTR_DIRECTORY))
        header.head_flags |= HEAD_DIRECTORY;
    block_position += header.pack_size;
    return true;
}

bool Container::add_member(const BlockHeader& header, int64_t block_start) {
    if (header.head_flags & HEAD_REFUSED) return false;
    bool directory = (header.head_flags & HEAD_DIRECTORY) == HEAD_DIRECTORY;
    bool stored = header.method == METHOD_STORED;
    if ((header.unp_ver < DECODER_MIN_VERSION || header.unp_ver > DECODER_MAX_VERSION) && !directory &&
        !stored)
        return false;
    if (header.head_flags & HEAD_SOLID) return false;
    if (directory) return true;
    int64_t data_offset = block_start + header.head_size;
    if (data_offset > POSITION_LIMIT)
        return true; // its data lies past the end of any file; the walk ends behind it

    // Up to the first NUL: RAR 3.x stores a Unicode form of the name behind it.
    size_t length = std::strlen(header.name);
    if (length > MEMBER_NAME_LIMIT) length = MEMBER_NAME_LIMIT;
    char* name = new char[length + 1];
    std::memcpy(name, header.name, length);
    name[length] = '\0';
    if (header.head_type == BLOCK_FILE)
        for (char* p = name; *p; ++p)
            if (*p == '\\') *p = '/';
    str_lower(name);

    File* file = new File(name, file_type(name));
    file->data_offset = static_cast<int32_t>(data_offset);
    file->packed_size = header.pack_size;
    file->unpacked_size = header.unp_size;
    file->unpack_version = header.unp_ver;
    file->crc = header.file_crc;
    file->stored = stored;
    if (file->type == FILE_TEXT && str_compare(name, "config.txt") != 0) ++article_count;
    list_member(file);
    return true;
}

void Container::add_member_node(File* file) {
    if (!members)
        members = file;
    else
        Tree::insert(members, file);
}

void Container::list_member(File* file) {
    if (listed_count == listed_capacity) {
        uint32_t larger = listed_capacity == 0 ? LISTED_STEP : listed_capacity * 2;
        Tree** grown = larger > listed_capacity ? new (std::nothrow) Tree*[larger] : nullptr;
        if (!grown) {
            // No room to wait: the members so far go to the tree first, keeping the order.
            hang_listed();
            add_member_node(file);
            return;
        }
        for (uint32_t i = 0; i < listed_count; ++i)
            grown[i] = listed[i];
        delete[] listed;
        listed = grown;
        listed_capacity = larger;
    }
    listed[listed_count++] = file;
}

void Container::hang_listed() {
    if (listed_count > 0) {
        if (members) {
            for (uint32_t i = 0; i < listed_count; ++i)
                Tree::insert(members, listed[i]);
        } else {
            members = static_cast<File*>(Tree::build_as_inserted(listed, listed_count));
        }
    }
    delete[] listed;
    listed = nullptr;
    listed_count = listed_capacity = 0;
}

void Container::add_loose_files() {
    char pattern[] = "*.*";
    char* name = pattern;
    while (the_system->find_files(&name)) {
        str_lower(name);
        FileType type = file_type(name);
        if (loose_type(type))
            add_member_node(new File(name, type)); // the File takes the name over
        else
            delete[] name;
        name = nullptr;
    }
}

void Container::read_visited() {
    TextFile visited;
    visited.load_visited();
    if (!visited.loaded) return;
    char* line = nullptr;
    while (visited.read_line(line)) {
        File* file = find_member(line);
        if (file) file->visited = true;
    }
    delete[] line;
}

File* Container::find_member(const char* name) {
    last_found = members ? static_cast<File*>(Tree::find_path(members, name)) : nullptr;
    return last_found;
}

namespace {

// One unpacking's way between the data file, the decoder and the output.
struct PieceStream {
    Container* container;
    uint8_t* output;
    uint32_t capacity;
    uint32_t unpacked_size;
    UnpackWatch* watch;
    uint32_t kept;
    uint64_t written;
    bool past_size;
};

int read_packed(void* context, uint8_t* buffer, size_t size) {
    PieceStream* stream = static_cast<PieceStream*>(context);
    // The decoder asks for at most what is left of the packed bytes, 32 KiB at a time.
    return stream->container->read(buffer, static_cast<uint32_t>(size)) ? static_cast<int>(size) : -1;
}

bool take_piece(void* context, const uint8_t* bytes, size_t size) {
    PieceStream* stream = static_cast<PieceStream*>(context);
    // The 1.5 and 2.0 decoders do not stop at the listed size: output past it is not the
    // member.
    if (size > stream->unpacked_size - stream->written) {
        stream->past_size = true;
        return false;
    }
    stream->written += size;
    const uint32_t room = stream->capacity - stream->kept;
    const uint32_t part = size < room ? static_cast<uint32_t>(size) : room;
    if (part > 0) std::memcpy(stream->output + stream->kept, bytes, part);
    stream->kept += part;
    return stream->watch == nullptr ||
           stream->watch->grown(stream->output, stream->kept, bytes, static_cast<uint32_t>(size));
}

} // namespace

UnpackResult Container::unpack_pieces(uint8_t* output, uint32_t capacity, uint32_t packed_size,
                                      uint32_t unpacked_size, uint32_t version, size_t window,
                                      UnpackWatch* watch, uint32_t* kept, uint32_t* crc) {
    PieceStream pieces{this, output, capacity, unpacked_size, watch, 0, 0, false};
    const UnrarStream stream{read_packed, take_piece, &pieces};
    const UnrarResult result = unrar_decode(stream, packed_size, unpacked_size, version, window, crc);
    *kept = pieces.kept;
    if (pieces.past_size) return UNPACK_DAMAGED;
    switch (result) {
    case UNRAR_DECODED:
        return UNPACK_DONE;
    case UNRAR_STOPPED:
        return UNPACK_STOPPED;
    case UNRAR_NOT_READ:
    case UNRAR_NO_MEMORY:
        return UNPACK_NOT_DONE;
    case UNRAR_DAMAGED:
        break;
    }
    return UNPACK_DAMAGED;
}

UnpackResult Container::unpack_member(uint8_t* output, uint32_t packed_size, uint32_t unpacked_size,
                                      uint32_t version, uint32_t crc, UnpackWatch* watch) {
    uint32_t kept = 0;
    uint32_t unpacked_crc = 0;
    const UnpackResult result = unpack_pieces(output, unpacked_size, packed_size, unpacked_size, version,
                                              UNRAR_LARGEST_WINDOW, watch, &kept, &unpacked_crc);
    if (result != UNPACK_DONE) return result;
    // When the decoder wrote everything, the streamed CRC is that of the output; otherwise
    // the rest of the output is zeros and takes part in the CRC.
    if (kept < unpacked_size) {
        std::memset(output + kept, 0, unpacked_size - kept);
        unpacked_crc = unrar_crc32(output, unpacked_size);
    }
    return unpacked_crc == crc ? UNPACK_DONE : UNPACK_DAMAGED;
}

UnpackResult Container::unpack_head(uint8_t* output, uint32_t capacity, uint32_t packed_size,
                                    uint32_t unpacked_size, uint32_t version, size_t window,
                                    UnpackWatch& watch, uint32_t* kept) {
    uint32_t unpacked_crc = 0;
    return unpack_pieces(output, capacity, packed_size, unpacked_size, version, window, &watch, kept,
                         &unpacked_crc);
}

void Container::close() {
    // CREATE_TEMP wins over CREATE_SAVE: the list goes to the temporary folder.
    if (members && the_system->create_file("visited.txt", CREATE_SAVE | CREATE_TEMP | CREATE_TRUNCATE)) {
        // The tree is a chain when rebalancing could not allocate: the walk does not recurse.
        Tree::walk_in_order(members, [](Tree* node) { write_visited_name(static_cast<File*>(node)); });
        the_system->close_file();
    }
    // A laid-out article holds references on the pictures of other members (its
    // background, cursors, thumbs): every article goes before the first member does.
    Tree::walk_in_order(members, [](Tree* node) {
        File* file = static_cast<File*>(node);
        if (file->type == FILE_TEXT && file->cached) delete file->article;
    });
    delete members;
    members = nullptr;
    last_found = nullptr;
    unrar_free_decoder();
    article_count = 0;
}

void add_user_article() {
    const char* path = the_parameters.article_path;
    if (!path || !*path) return;
    // Named exactly by the path, not lower-cased: it is the user's file, opened as given.
    File* file = new File(str_dup(path), FILE_TEXT);
    file->user_article = true;
    if (!the_container.members)
        the_container.members = file;
    else
        Tree::insert(the_container.members, file);
    str_assign(the_parameters.main, path);
}
