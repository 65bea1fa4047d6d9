// The fake System's own contract: other core tests trust its files and its queue.
#include "FakeSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string read_all(FakeSystem& fake, const char* path) {
    if (!fake.open_file(path)) return "<none>";
    std::string bytes(static_cast<size_t>(fake.get_file_size()), '\0');
    bool whole = fake.read_file(&bytes[0], static_cast<int32_t>(bytes.size()));
    fake.close_file();
    return whole ? bytes : "<short>";
}

// The ASSERTs here return from this helper only, so a failed create still lets the calling test go
// on.
void write(FakeSystem& fake, const char* name, int location, const std::string& bytes) {
    ASSERT_TRUE(fake.create_file(name, location));
    ASSERT_TRUE(fake.write_file(bytes.data(), static_cast<int32_t>(bytes.size())));
    fake.close_file();
}

TEST(FakeSystem, CreateFileLocationsTruncationAndOpenFallback) {
    struct Row {
        const char* name;
        int location;
        const char* lands_in; // "working", "temp" or "save"
        const char* expected; // bytes after writing "new" over "old"
    };
    // Without CREATE_TRUNCATE a write appends to the "old" already there; CREATE_TEMP outranks
    // CREATE_SAVE when both are set.
    const Row rows[] = {
        {"plain", 0, "working", "oldnew"},
        {"save appends", CREATE_SAVE, "save", "oldnew"},
        {"save truncates", CREATE_SAVE | CREATE_TRUNCATE, "save", "new"},
        {"temp wins over save", CREATE_SAVE | CREATE_TEMP, "temp", "oldnew"},
        {"temp truncates", CREATE_TEMP | CREATE_TRUNCATE, "temp", "new"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeSystem fake;
        // Every folder starts with "old", so the checks below show both where the write landed and
        // that the other two folders were left as they were.
        std::map<std::string, std::string>* folders[] = {&fake.working, &fake.temp, &fake.save};
        for (auto* folder : folders)
            (*folder)["f"] = "old";
        write(fake, "f", row.location, "new");
        EXPECT_EQ(fake.working["f"], std::string(row.lands_in) == "working" ? row.expected : "old");
        EXPECT_EQ(fake.temp["f"], std::string(row.lands_in) == "temp" ? row.expected : "old");
        EXPECT_EQ(fake.save["f"], std::string(row.lands_in) == "save" ? row.expected : "old");
        EXPECT_TRUE(fake.protocol_errors.empty());
    }

    FakeSystem fake;
    fake.temp["visited.txt"] = "from temp";
    EXPECT_EQ(read_all(fake, "visited.txt"), "from temp");
    // Opening looks in the working folder before the temporary one, so this copy now hides the one
    // in temp.
    fake.working["visited.txt"] = "from working";
    EXPECT_EQ(read_all(fake, "visited.txt"), "from working");
    EXPECT_EQ(read_all(fake, "missing"), "<none>");
}

TEST(FakeSystem, ReadsAreExactAndFailuresInjectable) {
    FakeSystem fake;
    fake.working["data"] = "0123456789";
    ASSERT_TRUE(fake.open_file("data"));
    char buffer[8] = {};
    EXPECT_TRUE(fake.seek_file(6));
    // Six bytes into ten leaves four: the read of eight fails, yet the four that were there are
    // still copied into the buffer.
    EXPECT_FALSE(fake.read_file(buffer, 8)) << "only 4 bytes are left";
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_TRUE(fake.seek_file(0));
    // Read calls are counted from the fake's start; the short read above was the first, so the
    // next is the second and succeeds, and the one after it is the third and fails.
    fake.fail_read_number = 3;
    EXPECT_TRUE(fake.read_file(buffer, 2));
    EXPECT_FALSE(fake.read_file(buffer, 2)) << "the third read call fails";
    EXPECT_FALSE(fake.write_file("x", 1)) << "opened for reading";
    // A second close with no file open is recorded in protocol_errors, after the write misuse,
    // rather than stopping the test.
    fake.close_file();
    fake.close_file();
    EXPECT_EQ(fake.protocol_errors, (std::vector<std::string>{"write_file on a file opened for reading",
                                                              "close_file without a current file"}));
}

TEST(FakeSystem, ListingWalksAndSuffixSearch) {
    FakeSystem fake;
    char pattern[] = "*.*";
    char* name = pattern;
    EXPECT_FALSE(fake.find_files(&name)) << "empty start-up listing";

    fake.add_file("readme.txt", "");
    fake.add_file("ISSUE7.DAT", "");
    // Only add_file puts a name in the start-up listing; a file written straight into the working
    // folder can be opened but is never listed.
    fake.working["later.dat"] = ""; // made after start-up: not listed
    // Walking twice shows a listing starts over once it has run out; each name it hands back is a
    // new array the caller deletes.
    for (int walk = 0; walk < 2; ++walk) {
        std::vector<std::string> names;
        name = pattern;
        while (fake.find_files(&name)) {
            names.push_back(name);
            delete[] name;
        }
        EXPECT_EQ(names, (std::vector<std::string>{"readme.txt", "ISSUE7.DAT"}));
    }

    char suffix[] = "*.dat";
    name = suffix;
    // The suffix pattern matches the listed name regardless of case; a failed search leaves the
    // caller's pointer as it was.
    ASSERT_TRUE(fake.find_one_file(&name));
    EXPECT_STREQ(name, "ISSUE7.DAT");
    delete[] name;
    char missing[] = "song.ogg";
    name = missing;
    EXPECT_FALSE(fake.find_one_file(&name));
    EXPECT_EQ(name, missing);
    char later[] = "later.dat";
    name = later;
    EXPECT_TRUE(fake.find_one_file(&name)) << "a plain name only has to open";
}

TEST(FakeSystem, QueueMergesRunsAndScriptWaitsForTheClock) {
    // Two ticks in a row come out as one, while the tick after the mouse move stays separate; the
    // scripted input is held back until the clock reaches its time.
    FakeSystem fake;
    fake.post_message(MSG_TICK_TIMER, 0);
    fake.post_message(MSG_TICK_TIMER, 0);
    fake.post_message(MSG_MOUSE_MOVE, 7);
    fake.post_message(MSG_TICK_TIMER, 0);
    fake.input(MSG_QUIT, 0, 100);
    std::vector<std::string> taken;
    int32_t code, parameter;
    while (fake.get_message(&code, &parameter))
        taken.push_back(std::to_string(code) + " " + std::to_string(parameter));
    EXPECT_EQ(taken, (std::vector<std::string>{"39 0", "15 7", "39 0"})) << "the input is not due yet";

    // With the queue empty, waiting moves the clock forward to the next scripted input.
    fake.wait_message();
    EXPECT_EQ(fake.now, 100u) << "sleeping until the input arrives";
    ASSERT_TRUE(fake.get_message(&code, &parameter));
    EXPECT_EQ(code, MSG_QUIT);

    // Once nothing is queued or scripted, waiting sets ran_dry and queues MSG_END_LOOP, so a loop
    // under test ends instead of waiting forever.
    EXPECT_FALSE(fake.ran_dry);
    fake.wait_message();
    EXPECT_TRUE(fake.ran_dry) << "nothing left to wake it";
    ASSERT_TRUE(fake.get_message(&code, &parameter));
    EXPECT_EQ(code, MSG_END_LOOP);
}

} // namespace
