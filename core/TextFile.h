// TextFile: a whole file held in memory with a line cursor, used for "visited.txt" and
// the frame lists of .ani members.
//
// It lives on its user's stack: loaded, read line by line, destroyed. Callers test
// loaded before they read lines. The buffer is not terminated; the line reader works
// from cursor and bytes_left alone and never reads past the data.
#pragma once

#include <cstdint>

// The largest visited.txt that is read, 16 MiB: the reader writes one line for each member
// shown, and real lists have a few kilobytes; a larger file (one in the working folder
// comes with the magazine) would be held whole at every start.
constexpr int32_t VISITED_SIZE_LIMIT = 16 << 20;

class TextFile {
public:
    char* buffer = nullptr; // the whole file, owned while loaded is set
    char* cursor = nullptr; // the next byte to read
    int32_t bytes_left = 0; // from cursor to the end of the data
    bool loaded = false;    // the data is present

    TextFile() = default;
    ~TextFile();

    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Reads "visited.txt" through the System (the working folder, else the temporary
    // folder). Not loaded when it does not open, cannot be held, or does not read whole;
    // nor when it is larger than limit, which is said in one line through System::report
    // before anything is read. Tests lower the limit.
    void load_visited(int32_t limit = VISITED_SIZE_LIMIT);
    // Loads the frame list member of that name (looked up by path); not loaded when
    // there is no such member, it does not load, or it is larger than ANI_LIST_SIZE_LIMIT
    // (refused unread, with a report the first time).
    void load_member(const char* name);
    // Stores the next non-blank line in holder (freeing its old text), every byte of
    // 0..32 or 128 and up in it turned into a space. CR LF, LF and CR line ends and empty
    // lines all work. False when no line is left; holder is then unchanged.
    bool read_line(char*& holder);
};
