/*
 * Builds RAR archives in memory in the RAR 4 block format for container tests. The constructor
 * writes the signature and a main header, and member, stored and listed append file blocks field
 * by field. block appends any raw block, and end closes the archive. scrambled copies the bytes
 * through the container's scrambler. pack_with_tool instead runs the project's packer on files
 * written to a temporary folder.
 */
#include "RarWriter.h"

#include "containr_scramble.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

std::string le16(uint16_t value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string le32(uint32_t value) {
    return le16(static_cast<uint16_t>(value)) + le16(static_cast<uint16_t>(value >> 16));
}

// Reflected CRC-32 with polynomial 0xEDB88320, started at all ones and inverted at the end. 0u -
// (crc & 1) is all ones only when the low bit is set, so the polynomial is applied just then;
// empty input gives 0.
uint32_t rar_crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

RarWriter::RarWriter(uint16_t main_flags, uint16_t main_size) {
    bytes = std::string("Rar!\x1A\x07\x00", 7);
    // The header CRC is the fixed 0x90CF, never computed from main_flags or main_size; two zeroed
    // reserved fields follow.
    bytes += le16(0x90CF) + '\x73' + le16(main_flags) + le16(main_size) + le16(0) + le32(0);
}

RarWriter& RarWriter::member(const RarMember& m) {
    // Each unset override takes the value the member implies: the name's length, the data's length
    // for both sizes, and rar_crc32 of the data. Setting one writes a header that disagrees with
    // the bytes.
    uint16_t name_size = m.name_size.value_or(static_cast<uint16_t>(m.name.size()));
    std::string fields = le32(m.pack_size.value_or(static_cast<uint32_t>(m.data.size()))) +
                         le32(m.unp_size.value_or(static_cast<uint32_t>(m.data.size()))) +
                         static_cast<char>(m.host_os) + le32(m.crc.value_or(rar_crc32(m.data))) +
                         le32(m.ftime) + static_cast<char>(m.unp_ver) + static_cast<char>(m.method) +
                         le16(name_size) + le32(m.attr);
    // Flag 0x0100 adds the high 32 bits of both sizes after attr, as RAR's large-file headers
    // carry them.
    if (m.flags & 0x0100) fields += le32(m.high_pack_size) + le32(m.high_unp_size);
    fields += m.name + m.after_name;
    // The head size counts the 7 bytes of CRC, type, flags and size plus the fields, not the data;
    // a one-letter name gives 7 + 25 + 1 = 33.
    uint16_t head_size = m.head_size.value_or(static_cast<uint16_t>(7 + fields.size()));
    // Each block's header CRC is written as 0.
    bytes += le16(0) + static_cast<char>(m.type) + le16(m.flags) + le16(head_size) + fields + m.data;
    return *this;
}

RarWriter& RarWriter::stored(const std::string& name, const std::string& data) {
    RarMember m;
    m.name = name;
    m.data = data;
    return member(m);
}

RarWriter& RarWriter::listed(const std::string& name, uint32_t size) {
    RarMember m;
    m.name = name;
    // Declares size unpacked bytes with method '5' and CRC 0 over only four 0xFF bytes of data.
    m.method = '5';
    m.data = "\xff\xff\xff\xff";
    m.unp_size = size;
    m.crc = 0;
    return member(m);
}

RarWriter& RarWriter::block(uint8_t type, uint16_t flags, const std::string& body, const std::string& data,
                            std::optional<uint16_t> head_size) {
    uint16_t size = head_size.value_or(static_cast<uint16_t>(7 + body.size()));
    bytes += le16(0) + static_cast<char>(type) + le16(flags) + le16(size) + body + data;
    return *this;
}

RarWriter& RarWriter::end() {
    // An end-of-archive block, type 0x7b, with flag 0x4000 and no body.
    return block(0x7b, 0x4000);
}

std::string RarWriter::scrambled() const {
    std::string out = bytes;
    uint8_t table[SCRAMBLE_TABLE_SIZE];
    // Call this after end(): the table is filled from the finished length, and the copy is
    // scrambled from its first byte.
    scramble_fill_table(table, static_cast<uint32_t>(out.size()), 1);
    scramble_apply(table, reinterpret_cast<uint8_t*>(&out[0]), out.size(), 0);
    return out;
}

std::string pack_with_tool(const std::vector<std::pair<std::string, std::string>>& files, bool scramble,
                           bool compress) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/lumivane-rar.XXXXXX";
    // mkdtemp replaces the Xs in place; when it fails the answer is "".
    if (!mkdtemp(pattern)) return "";
    fs::path work = pattern;
    fs::path folder = work / "magazine";
    fs::path output = work / "magazine.dat";
    std::error_code ignored;
    for (const auto& file : files) {
        fs::path path = folder / file.first;
        // Names with slashes become subfolders, because the parent folders are made first.
        fs::create_directories(path.parent_path(), ignored);
        std::ofstream(path, std::ios::binary) << file.second;
    }
    // The packer's path comes from the build's LUMIVANE_BINARY_DIR. Both paths are single-quoted
    // for the shell, and --store is passed when compress is false.
    std::string command = std::string(LUMIVANE_BINARY_DIR) + "/tools/lumivane-pack" +
                          (scramble ? " --scramble" : "") + (compress ? "" : " --store") + " '" +
                          folder.string() + "' '" + output.string() + "'";
    std::string bytes;
    // A nonzero exit status leaves the answer empty; the work folder is removed either way.
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(output, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::remove_all(work, ignored);
    return bytes;
}
