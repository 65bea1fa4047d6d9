// Writes RAR 2.x/3.x data files block by block for the container's tests, so that a
// test shows exactly the header bytes it is about: every field of a file block can be
// set, sizes included, even to values no archiver would write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One file block (type 0x74) or new-style sub-block (0x7a). Sizes left unset are
// computed from the other fields.
struct RarMember {
    uint8_t type = 0x74;
    uint16_t flags = 0x8000; // archivers set the long-block bit on every file block
    std::string name;
    std::string data; // the bytes behind the header (the packed or stored data)
    uint8_t unp_ver = 29;
    uint8_t method = '0';
    uint32_t attr = 0x20;
    uint8_t host_os = 3;
    uint32_t ftime = 0x5D8E7CC4;
    uint32_t high_pack_size = 0; // written when flags has 0x0100
    uint32_t high_unp_size = 0;
    std::string after_name;            // raw bytes behind the name: sub-block data, SALT, EXT_TIME
    std::optional<uint32_t> pack_size; // default: data's size
    std::optional<uint32_t> unp_size;  // default: data's size
    std::optional<uint32_t> crc;       // default: the CRC-32 of data
    std::optional<uint16_t> head_size; // default: the header's real size
    std::optional<uint16_t> name_size; // default: name's size
};

class RarWriter {
public:
    std::string bytes;

    // "Rar!" 0x1A 0x07 0x00 and a main header with these flags and size (13 is exact).
    explicit RarWriter(uint16_t main_flags = 0, uint16_t main_size = 13);

    RarWriter& member(const RarMember& member);
    // A stored member (METHOD '0') with its CRC.
    RarWriter& stored(const std::string& name, const std::string& data);
    // A packed member listing size unpacked bytes behind a few bytes that do not unpack:
    // a member too large for its use, without the data.
    RarWriter& listed(const std::string& name, uint32_t size);
    // Any other block: the base header, then body (for the long-block flag 0x8000 body
    // must begin with ADD_SIZE), then data behind the header.
    RarWriter& block(uint8_t type, uint16_t flags, const std::string& body = "", const std::string& data = "",
                     std::optional<uint16_t> head_size = std::nullopt);
    // The end-of-archive block.
    RarWriter& end();

    // The data file in the program's scrambled form.
    std::string scrambled() const;
};

// Little-endian fields.
std::string le16(uint16_t value);
std::string le32(uint32_t value);
// The standard CRC-32 (0xEDB88320, reflected), computed here bit by bit so that the
// fixtures do not depend on the code under test.
uint32_t rar_crc32(const std::string& bytes);

// A data file made by the packing tool (tools/lumivane-pack, with `rar -ma29`) from
// files given as (path inside the folder, bytes); paths may name subfolders with '/'.
// Empty when the tool fails. compress false stores every member.
std::string pack_with_tool(const std::vector<std::pair<std::string, std::string>>& files, bool scramble,
                           bool compress = true);
