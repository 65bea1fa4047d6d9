// What the sound targets share. A mutator: libFuzzer's mutations, and then, for most Ogg
// inputs, every page the mutated bytes still frame gets its checksum made anew. libogg
// drops a page whose checksum fails, so without this almost every mutation of a page's
// contents ends at libogg and never reaches the headers and packets behind it. And a
// folder of their own that DUMB's readers run in, where a file DUMB writes is caught: a
// magazine never writes outside its own folders.
#pragma once

#include <ogg/ogg.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace fuzzogg {

// Bytes before the member in an input: its kind, then three bytes of parameters.
const size_t MEMBER_AT = 4;
const uint8_t OGG_KIND = 1; // of the kinds, modulo 3
const size_t PAGE_HEADER_BYTES = 27;
const size_t SEGMENTS_AT = 26;
// One mutation in so many is left as it is, so that damaged pages stay in the search.
const unsigned int LEFT_AS_IS = 4;

// Sets the checksum of every whole page in the bytes, as libogg reads them.
inline void sealPages(uint8_t* bytes, size_t size) {
    size_t at = 0;
    while (at + PAGE_HEADER_BYTES <= size) {
        if (memcmp(bytes + at, "OggS", 4) != 0) {
            at++;
            continue;
        }
        const size_t headerBytes = PAGE_HEADER_BYTES + bytes[at + SEGMENTS_AT];
        size_t bodyBytes = 0;
        for (size_t i = PAGE_HEADER_BYTES; i < headerBytes && at + i < size; i++)
            bodyBytes += bytes[at + i];
        if (at + headerBytes + bodyBytes > size) {
            at++;
            continue;
        }
        ogg_page page;
        page.header = bytes + at;
        page.header_len = static_cast<long>(headerBytes);
        page.body = bytes + at + headerBytes;
        page.body_len = static_cast<long>(bodyBytes);
        ogg_page_checksum_set(&page);
        at += headerBytes + bodyBytes;
    }
}

inline size_t mutate(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (size > MEMBER_AT && data[0] % 3 == OGG_KIND && seed % LEFT_AS_IS != 0)
        sealPages(data + MEMBER_AT, size - MEMBER_AT);
    return size;
}

// The file DUMB's IT reader appends to in the working folder.
const char DUMB_DEBUG_FILE[] = "dupentry.txt";

// Runs load in a folder made for the run, and traps when it leaves DUMB's file there.
// The working folder stays the run's own otherwise: libFuzzer names its inputs relative
// to it.
inline char ownFolder[] = "/tmp/lumivane-fuzz-XXXXXX";

inline void removeOwnFolder() {
    rmdir(ownFolder);
}

template <typename Load>
auto inOwnFolder(Load load) -> decltype(load()) {
    static bool made = false;
    if (!made) {
        if (!mkdtemp(ownFolder)) abort();
        atexit(removeOwnFolder);
        made = true;
    }
    char home[PATH_MAX];
    if (!getcwd(home, sizeof(home)) || chdir(ownFolder) != 0) abort();
    auto loaded = load();
    const bool wrote = access(DUMB_DEBUG_FILE, F_OK) == 0;
    unlink(DUMB_DEBUG_FILE);
    if (chdir(home) != 0 || wrote) abort();
    return loaded;
}

} // namespace fuzzogg
