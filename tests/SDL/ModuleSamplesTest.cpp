// The module walk reads an IT module's pattern rows as DUMB's reader does: a pattern that
// gives one channel two events in one row makes DUMB write a file into the working
// folder, so the module player refuses it as damaged, says so in one line, and no file
// appears; every other pattern plays.
#include <gtest/gtest.h>

#include "FrontTestSupport.h"
#include "ModuleSamples.h"
#include "Sound.h"
#include "SoundWriter.h"

#include <dumb.h>

#include <filesystem>
#include <string>

using namespace fronttest;

namespace {

std::string le16(uint16_t value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// A sampleless IT whose one pattern holds these packed rows (64 rows, the ones not
// given empty): the crafted module's pattern offset, its last four bytes, points at it.
std::string itWithRows(const std::string& rows) {
    std::string module = make_module("it", {});
    const uint32_t at = static_cast<uint32_t>(module.size());
    module.replace(module.size() - 4, 4, le16(at & 0xFFFF) + le16(static_cast<uint16_t>(at >> 16)));
    return module + le16(static_cast<uint16_t>(rows.size())) + le16(64) + std::string(4, '\0') + rows;
}

// Packed rows: a channel byte (channel + 1, with 0x80 when a mask follows), the mask,
// then a byte each for a note (mask bit 0) and a volume (bit 2), two for an effect (bit 3);
// 0 ends a row.
const std::string NOTE_ON_1 = std::string("\x81\x01\x30", 3);
const std::string NOTE_ON_2 = std::string("\x82\x01\x30", 3);
const std::string ROW_END(1, '\0');

} // namespace

TEST(ModuleSamples, APatternGivingAChannelTwoEventsInARowIsRefusedAndWritesNoFile) {
    const struct {
        const char* what;
        std::string rows;
        bool doubled;
    } rows[] = {
        {"one event on each of two channels", NOTE_ON_1 + NOTE_ON_2 + ROW_END, false},
        {"a channel's events in two rows", NOTE_ON_1 + ROW_END + NOTE_ON_1 + ROW_END, false},
        {"a channel's last mask again in the next row", NOTE_ON_1 + ROW_END + std::string("\x01\x31", 2),
         false},
        {"a mask of nothing after an event", NOTE_ON_1 + std::string("\x81\x00", 2) + ROW_END, false},
        {"two events of one channel in a row", NOTE_ON_1 + std::string("\x81\x04\x20", 3) + ROW_END, true},
        {"the second by the channel's last mask", NOTE_ON_1 + std::string("\x01\x31", 2) + ROW_END, true},
        {"channel 65, which is channel 1", NOTE_ON_1 + std::string("\xC1\x08\x01\x02", 4) + ROW_END, true},
        // DUMB takes the mask from whatever its buffer held past the rows.
        {"a new mask past the end of the rows", NOTE_ON_1 + std::string("\x81", 1), true},
    };
    TempDir dir;
    ScopedChdir inDir(dir.path());
    const std::string path = dir / "song.it";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string module = itWithRows(row.rows);
        MemoryModuleBytes bytes(module.data(), static_cast<int64_t>(module.size()));
        EXPECT_EQ(moduleSamples("it", bytes).doubleEvent, row.doubled);

        writeFile(path, module);
        AudioFormat format;
        DumbPlayer player;
        bool fromMemory = !row.doubled;
        bool fromFile = !row.doubled;
        const std::string refused =
            "' not loaded: it is damaged (a pattern gives one channel two events in one row)\n";
        EXPECT_EQ(captureStderr([&] {
                      fromMemory = player.loadMemory("song.it", module.data(),
                                                     static_cast<int32_t>(module.size()), false, &format);
                  }),
                  row.doubled ? "Song member 'song.it" + refused : "");
        EXPECT_EQ(captureStderr([&] { fromFile = player.loadFile(path.c_str(), false, &format); }),
                  row.doubled ? "Song member '" + path + refused : "");
        EXPECT_EQ(fromMemory, !row.doubled);
        EXPECT_EQ(fromFile, !row.doubled);
        EXPECT_FALSE(exists(dir / "dupentry.txt"));
    }
}

// DUMB sorts its patterns by an int of their offsets' difference: an offset 2 GiB past
// another sorts before it. Here the patterns are B (inside A's rows, with two events on
// one channel in a row), H (2 GiB past A, beyond the file) and A: DUMB reads B first,
// then fails at H, never reaching A, on which the offsets' own order would have failed B.
TEST(ModuleSamples, APatternDumbReadsOutOfTheOffsetsOrderIsWalkedToo) {
    std::string module = make_module("it", {});
    const size_t patternsAt = 0x26;
    module.replace(patternsAt, 2, le16(3));
    module.resize(module.size() - 4);
    const uint32_t a = static_cast<uint32_t>(module.size() + 12);
    const uint32_t b = a + 8;
    const uint32_t h = a + 0x80000000u;
    for (const uint32_t offset : {b, h, a})
        module += le16(offset & 0xFFFF) + le16(static_cast<uint16_t>(offset >> 16));
    const std::string rowsB = NOTE_ON_1 + std::string("\x81\x04\x20", 3) + ROW_END;
    // A's eight bytes of rows are B's header, which A reads as empty rows.
    module += le16(8) + le16(64) + std::string(4, '\0');
    module += le16(static_cast<uint16_t>(rowsB.size())) + le16(64) + std::string(4, '\0') + rowsB;

    MemoryModuleBytes bytes(module.data(), static_cast<int64_t>(module.size()));
    EXPECT_TRUE(moduleSamples("it", bytes).doubleEvent);

    TempDir dir;
    ScopedChdir inDir(dir.path());
    AudioFormat format;
    DumbPlayer player;
    bool loaded = true;
    EXPECT_EQ(captureStderr([&] {
                  loaded = player.loadMemory("song.it", module.data(), static_cast<int32_t>(module.size()),
                                             false, &format);
              }),
              "Song member 'song.it' not loaded: it is damaged (a pattern gives one channel two events in "
              "one row)\n");
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(exists(dir / "dupentry.txt"));
}

// Should a module pass the walk and DUMB's reader still find two events on one channel in
// a row, DUMB reads in the magazine's temp folder: the file it writes is removed there
// and said, and the working folder, which DUMB would write into, stays as it was.
TEST(ModuleSamples, DumbReadsInItsFolderWhereTheFileItWritesIsRemovedAndSaid) {
    TempDir dir;
    ScopedChdir inDir(dir.path());
    std::filesystem::create_directory(dir / "temp");
    const struct {
        const char* what;
        std::string rows;
        bool doubled;
    } rows[] = {
        {"one event on each of two channels", NOTE_ON_1 + NOTE_ON_2 + ROW_END, false},
        {"two events of one channel in a row", NOTE_ON_1 + std::string("\x81\x04\x20", 3) + ROW_END, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string module = itWithRows(row.rows);
        DUMBFILE* file = dumbfile_open_memory(module.data(), static_cast<long>(module.size()));
        ASSERT_NE(file, nullptr);
        bool wrote = !row.doubled;
        DUH* duh = readModuleIn(MODULE_READ_FOLDER, dumb_read_it_quick, file, &wrote);
        dumbfile_close(file);
        EXPECT_NE(duh, nullptr);
        if (duh) unload_duh(duh);
        EXPECT_EQ(wrote, row.doubled);
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.path()));
        EXPECT_FALSE(exists(dir / "dupentry.txt"));
        EXPECT_FALSE(exists(dir / "temp/dupentry.txt"));
    }
}
