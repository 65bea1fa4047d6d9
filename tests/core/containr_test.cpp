/*
 * Drives the container reader through a fake system. Each test fills FakeSystem with files, often
 * an archive built by RarWriter, then calls the_container.open() and checks the member tree, the
 * error text, the counters and the calls the fake recorded. Before each test the fixture points
 * the global the_system at its own FakeSystem. After each test it closes the container and
 * requires that the fake logged no protocol errors. Members are read back through an in-order walk
 * of the_container.members, which yields them in sorted name order.
 */
#include "containr.h"

#include "FakeSystem.h"
#include "File.h"
#include "MagazineConfig.h"
#include "RarWriter.h"
#include "StringHelpers.h"
#include "System.h"
#include "Tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

class ContainerTest : public ::testing::Test {
protected:
    FakeSystem fake;

    // The code under test reaches files only through the global the_system, so pointing it at the
    // fixture's fake routes every file call to it.
    void SetUp() override { the_system = &fake; }
    void TearDown() override {
        the_container.close();
        // The streamed message is evaluated only when the expectation fails, so front() is reached
        // only when the vector has an entry.
        EXPECT_TRUE(fake.protocol_errors.empty()) << fake.protocol_errors.front();
        the_system = nullptr;
    }

    bool open_with(const std::string& data) {
        fake.add_file("magazine.dat", data);
        return the_container.open();
    }

    // The member names in tree order.
    static std::vector<std::string> names() {
        std::vector<std::string> out;
        // std::function lets the lambda call itself. Walking left, then the node, then right lists
        // the names in the tree's sorted order.
        std::function<void(Tree*)> walk = [&](Tree* node) {
            if (!node) return;
            walk(node->left);
            out.push_back(node->name);
            walk(node->right);
        };
        walk(the_container.members);
        return out;
    }

    // error_message may be null. Mapping null to the empty string lets EXPECT_EQ compare texts
    // instead of pointers.
    static std::string error(const FakeSystem& fake) { return fake.error_message ? fake.error_message : ""; }
};

const std::vector<std::string> ONLY_PLACEHOLDER = {"?edit.txt"};

TEST_F(ContainerTest, ListsPlainAndScrambledDataFilesAlike) {
    RarWriter rar;
    rar.stored("config.txt", "<config>").stored("Pics\\Logo.JPG", "jpeg").stored("Intro.TXT", "hello").end();
    // Variant 0 is the plain archive and variant 1 its scrambled form; the reader must report
    // which one it matched in container_variant and in scrambled.
    const std::string forms[] = {rar.bytes, rar.scrambled()};
    for (int variant = 0; variant < 2; ++variant) {
        FakeSystem fresh;
        // Assigning a fresh fake clears the files, the calls and the error text left by the
        // previous variant.
        fake = fresh;
        // Guards the test itself: if scrambling left the bytes unchanged, both variants would test
        // the same thing.
        ASSERT_NE(rar.bytes, rar.scrambled());
        ASSERT_TRUE(open_with(forms[variant])) << variant;
        EXPECT_EQ(container_variant, variant);
        EXPECT_EQ(the_container.scrambled, variant == 1);
        EXPECT_EQ(names(),
                  (std::vector<std::string>{"?edit.txt", "config.txt", "intro.txt", "pics/logo.jpg"}));
        // Of the four listed names only intro.txt counts. The message rules out config.txt and the
        // placeholder, and the picture does not count either.
        EXPECT_EQ(the_container.article_count, 1)
            << "config.txt, the placeholder and loose files do not count";
        EXPECT_EQ(fake.error_message, nullptr) << "a good open clears the error text";
        EXPECT_STREQ(the_container.data_file_name, "magazine.dat");
        // The lookup with a backslash finds the member stored as pics/logo.jpg, but the upper-case
        // lookup below finds nothing.
        File* logo = the_container.find_member("pics\\logo.jpg");
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(the_container.last_found, logo);
        EXPECT_EQ(logo->type, FILE_JPEG);
        EXPECT_TRUE(logo->stored);
        // 4 is the length of the stored data "jpeg".
        EXPECT_EQ(logo->unpacked_size, 4u);
        EXPECT_EQ(the_container.find_member("PICS/logo.jpg"), nullptr) << "no case folding";
        EXPECT_EQ(the_container.last_found, nullptr);
        the_container.close();
    }
}

TEST_F(ContainerTest, FindsTheDataFileByItsExtensionInAnyCase) {
    fake.add_file("readme.txt", "x");
    fake.add_file("Issue7.DAT", RarWriter().end().bytes);
    ASSERT_TRUE(the_container.open());
    EXPECT_STREQ(the_container.data_file_name, "Issue7.DAT");
    // The .dat file is chosen over readme.txt even with an upper-case extension, and it is the
    // first file opened.
    EXPECT_EQ(fake.calls_of({"open_file"}).front(), "open_file Issue7.DAT");
}

TEST_F(ContainerTest, ErrorTextsOfTheStages) {
    EXPECT_FALSE(the_container.open());
    EXPECT_EQ(error(fake), "No *.dat file");

    // The name is listed but no file backs it, so opening fails at the access stage instead of the
    // search stage.
    fake.listing.push_back("gone.dat"); // listed at start-up, removed since
    EXPECT_FALSE(the_container.open());
    EXPECT_EQ(error(fake), "Cannot access *.dat file");
}

// Data files that are refused as a whole, each with "Error in *.dat file".
TEST_F(ContainerTest, RefusedDataFiles) {
    // Wraps one member in an otherwise well-formed archive, so the member's fields alone decide
    // whether the archive is refused.
    auto with_member = [](RarMember m) { return RarWriter().member(m).end().bytes; };
    // Every member built here is a.txt holding "abc". Each refusing row differs only in the flag
    // bits, version or method its label names.
    auto member = [](uint16_t flags, uint8_t version, uint8_t method) {
        RarMember m;
        m.name = "a.txt";
        m.data = "abc";
        m.flags = flags;
        m.unp_ver = version;
        m.method = method;
        return m;
    };
    // A good archive with one stored member; several rows damage a copy of it at a single spot.
    std::string plain = RarWriter().stored("a.txt", "abc").end().bytes;
    struct Row {
        const char* label;
        std::string data;
    };
    std::vector<Row> rows = {
        {"empty file", ""},
        {"marker under neither variant", "Rar!\x1A\x07\x01" + plain.substr(7)},
        {"marker cut short", "Rar!"},
        {"main header cut short", plain.substr(0, 15)},
        {"main header of another type", std::string(plain).replace(9, 1, "\x74")},
        {"volume", RarWriter(0x0001).end().bytes},
        {"locked", RarWriter(0x0004).end().bytes},
        {"encrypted headers", RarWriter(0x0080).end().bytes},
        {"main HEAD_SIZE below its fields", RarWriter(0, 12).end().bytes},
        {"second main header", RarWriter().block(0x73, 0, le16(0) + le32(0)).end().bytes},
        {"block HEAD_SIZE below the base header", RarWriter().block(0x75, 0, "", "", 6).end().bytes},
        {"block HEAD_SIZE of zero", RarWriter().block(0x75, 0, "", "", 0).end().bytes},
        {"continued from a volume", with_member(member(0x8001, 29, '0'))},
        {"continued in a volume", with_member(member(0x8002, 29, '0'))},
        {"encrypted member", with_member(member(0x8004, 29, '0'))},
        {"solid member", with_member(member(0x8010, 29, '3'))},
        {"packed with version 30", with_member(member(0x8000, 30, '3'))},
        {"packed with version 12", with_member(member(0x8000, 12, '3'))},
        {"file HEAD_SIZE below its fields",
         [&] {
             RarMember m = member(0x8000, 29, '0');
             // A file header's fixed fields take 32 bytes (see the 32 + 9 in
             // ReadBlockHeaderGivesPositionsAndFields), so 31 is one byte short of them.
             m.head_size = 31;
             return with_member(m);
         }()},
        {"file HEAD_SIZE below its fields and name",
         [&] {
             RarMember m = member(0x8000, 29, '0');
             // 32 + 4 covers the fixed fields but only four of the five bytes of "a.txt".
             m.head_size = 32 + 4;
             return with_member(m);
         }()},
        {"file header cut inside its fields", RarWriter().stored("a.txt", "abc").bytes.substr(0, 20 + 20)},
        {"file header cut inside its name",
         RarWriter().stored("abcdef.txt", "").bytes.substr(0, 20 + 32 + 3)},
        {"file header cut inside EXT_TIME",
         [&] {
             // The flag bits announce an EXT_TIME field after the name. With no data, the block's
             // last byte lies inside that field, and cutting one byte leaves the field incomplete.
             RarMember m = member(0x9000, 29, '0');
             m.data = "";
             m.after_name = le16(0xB000) + "\x01";
             return RarWriter().member(m).bytes.substr(0, RarWriter().member(m).bytes.size() - 1);
         }()},
        {"long block without ADD_SIZE room", RarWriter().block(0x78, 0x8000, "").end().bytes},
    };
    // Each row gets a fresh fake holding only its own data file, so no error text or call carries
    // over between rows.
    for (const Row& row : rows) {
        FakeSystem fresh;
        fake = fresh;
        fake.add_file("m.dat", row.data);
        EXPECT_FALSE(the_container.open()) << row.label;
        EXPECT_EQ(error(fake), "Error in *.dat file") << row.label;
        // Equal counts of open_file and close_file show the data file is closed on every refusing
        // path, not only on success.
        EXPECT_EQ(fake.count("open_file"), fake.count("close_file"))
            << row.label << ": the data file is closed";
        the_container.close();
    }
}

TEST_F(ContainerTest, VariantIsMinusOneWhenNoMarkerMatches) {
    // The explicit length of 16 keeps the embedded NUL and the bytes after it in the string.
    EXPECT_FALSE(open_with(std::string("Rar?\x1A\x07\x00 and more", 16)));
    EXPECT_EQ(container_variant, -1);
}

// Blocks that are walked over without refusing the archive.
TEST_F(ContainerTest, WalksOverBlocksAndDirectories) {
    auto member = [](const char* name, uint16_t flags, uint8_t version, uint32_t attr, uint8_t method) {
        RarMember m;
        m.name = name;
        m.flags = flags;
        m.unp_ver = version;
        m.attr = attr;
        m.method = method;
        return m;
    };
    // A sub-block of type 0x7a is listed as a member, and its name keeps its backslash, as the
    // expected names show.
    RarMember sub;
    sub.type = 0x7a;
    sub.name = "CMT\\x";
    sub.after_name = "sub-block data";
    sub.data = "zz";
    RarMember salted;
    salted.name = "salted.txt";
    // These flags make the header carry an 8-byte salt and an EXT_TIME field after the name, which
    // the reader must skip to find the data.
    salted.flags = 0x8000 | 0x0400 | 0x1000 | 0x0100;
    // EXT_TIME: modification time with 3 bytes of remainder, creation time with 1,
    // access time with none, no archiving time.
    salted.after_name = "SALTSALT" + le16(0xF980) + "mmm" + "cccc" + "c" + "aaaa";
    salted.data = "salted";

    RarWriter rar;
    rar.block(0x75, 0, "comment")                              // short block, skipped
        .block(0x78, 0x8000, le32(5) + "rr", "12345")          // recovery record with its data
        .block(0x77, 0x8000, le32(3), "old")                   // old-style sub-block
        .block(0x99, 0, "unknown")                             // unknown type
        .member(member("Pics", 0x80E0, 20, 0x10, '0'))         // directory
        .member(member("old dir", 0x8000, 15, 0x10, '3'))      // old-style directory
        .member(member("new dir", 0x80E0, 50, 0, '3'))         // directory, any version
        .member(member("stored50.txt", 0x8000, 50, 0x20, '0')) // stored: any version
        .member(sub)
        .member(salted)
        .stored("last.txt", "end"); // and no end block: the file just ends
    ASSERT_TRUE(open_with(rar.bytes)) << error(fake);
    // The directories in the archive and the non-member blocks appear nowhere. Names are
    // lower-cased and sorted, and the placeholder ?edit.txt comes first.
    EXPECT_EQ(names(),
              (std::vector<std::string>{"?edit.txt", "cmt\\x", "last.txt", "salted.txt", "stored50.txt"}))
        << "sub-blocks keep their backslashes; directories are no members";
    // 6 and 3 are the lengths of "salted" and "end". They show the sizes were read correctly even
    // after the salt and time fields and in a file with no end block.
    EXPECT_EQ(the_container.find_member("salted.txt")->unpacked_size, 6u);
    EXPECT_EQ(the_container.find_member("last.txt")->unpacked_size, 3u);
}

TEST_F(ContainerTest, MemberNames) {
    RarMember unicode;
    // The explicit length of 18 keeps the NUL and the Unicode form after it, which the reader must
    // drop.
    unicode.name =
        std::string("Caf\xE9.txt\0\x01\x02unicode", 18); // the Unicode form behind a NUL is dropped
    RarMember long_name;
    long_name.name = std::string(5000, 'n') + ".txt"; // past the 4095 bytes read and the 1023 kept
    RarMember upper;
    upper.name = "Sound\\Click.WAV";
    RarWriter rar;
    rar.member(unicode).member(long_name).member(upper).stored("after.txt", "x").end();
    ASSERT_TRUE(open_with(rar.bytes)) << error(fake);
    // The 5000-character name keeps only its first 1023 bytes, so its ".txt" is lost. Backslashes
    // become slashes and letters are lower-cased.
    EXPECT_EQ(names(), (std::vector<std::string>{"?edit.txt", "after.txt", "caf\xE9.txt",
                                                 std::string(1023, 'n'), "sound/click.wav"}));
    EXPECT_EQ(the_container.find_member("sound/click.wav")->type, FILE_WAV);
}

TEST_F(ContainerTest, SizesPastTheFileEndTheListingWithoutLooping) {
    struct Row {
        const char* label;
        std::string data;
        std::vector<std::string> names;
    };
    RarMember huge;
    huge.name = "huge.txt";
    huge.data = "abc";
    huge.pack_size = 0xFFFFFFF0u; // 32-bit positions would wrap back before the block
    RarMember negative;
    negative.name = "neg.txt";
    // 0x80000000 is 2 GiB, which a signed 32-bit reading would make negative.
    negative.pack_size = 0x80000000u;
    // In each row the listing stops at the oversized size. A member whose header was read still
    // appears, but never.txt, placed after the bad size, never does.
    const Row rows[] = {
        {"PACK_SIZE near 4 GiB",
         RarWriter().member(huge).stored("never.txt", "x").bytes,
         {"?edit.txt", "huge.txt"}},
        {"PACK_SIZE of 2 GiB",
         RarWriter().member(negative).stored("never.txt", "x").bytes,
         {"?edit.txt", "neg.txt"}},
        {"ADD_SIZE near 4 GiB",
         RarWriter().block(0x78, 0x8000, le32(0xFFFFFFF0u)).stored("never.txt", "x").bytes,
         {"?edit.txt"}},
        {"ADD_SIZE past the end",
         RarWriter().block(0x78, 0x8000, le32(100)).stored("never.txt", "x").bytes,
         {"?edit.txt"}},
    };
    for (const Row& row : rows) {
        FakeSystem fresh;
        fake = fresh;
        // An archive whose sizes point past its end still opens, keeping the members read so far.
        EXPECT_TRUE(open_with(row.data)) << row.label;
        EXPECT_EQ(names(), row.names) << row.label;
        // A bound on reads catches a position that wraps back and makes the walk loop over the
        // same blocks.
        EXPECT_LT(fake.count("read_file"), 100) << row.label;
        the_container.close();
    }
}

TEST_F(ContainerTest, LooseSoundAndMusicFilesJoinThePlaceholder) {
    fake.add_file("Track.XM", "module");
    fake.add_file("click.wav", "w");
    for (const char* name : {"a.it", "b.s3m", "c.mod", "d.mo3", "e.mp3", "f.ogg"})
        fake.add_file(name, "m");
    fake.add_file("picture.jpg", "j"); // pictures and texts do not join
    fake.add_file("notes.txt", "t");
    fake.add_file("z.dat", RarWriter().stored("track.xm", "packed module").end().bytes);
    ASSERT_TRUE(the_container.open());
    // Loose sound and music files join ?edit.txt in the tree, compared by their lower-cased names.
    EXPECT_EQ(names(), (std::vector<std::string>{"?edit.txt", "a.it", "b.s3m", "c.mod", "click.wav", "d.mo3",
                                                 "e.mp3", "f.ogg", "track.xm", "track.xm"}))
        << "a name both member and loose file is there twice";
    File* loose = the_container.find_member("e.mp3");
    // A loose file has a packed size of 0, as does ?edit.txt below, which keeps them apart from
    // archive members.
    EXPECT_EQ(loose->packed_size, 0u);
    EXPECT_EQ(loose->type, FILE_MP3);
    File* edit = the_container.find_member("?edit.txt");
    EXPECT_EQ(edit->type, FILE_TEXT);
    EXPECT_EQ(edit->packed_size, 0u);
    // The only member, track.xm, is no article, so the count stays 0.
    EXPECT_EQ(the_container.article_count, 0);
}

TEST_F(ContainerTest, VisitedListIsReadAtOpenAndWrittenAtClose) {
    fake.add_file("m.dat",
                  RarWriter().stored("b.txt", "b").stored("a.txt", "a").stored("c.txt", "c").end().bytes);
    // Only b.txt matches a member: C.TXT differs in case, missing.txt names no member and the
    // blank line is ignored.
    fake.working["visited.txt"] = "C.TXT\r\nb.txt\nmissing.txt\r\n\r\n";
    fake.temp["visited.txt"] = "a.txt\r\n"; // the working folder's copy wins
    ASSERT_TRUE(the_container.open());
    EXPECT_FALSE(the_container.find_member("a.txt")->visited);
    EXPECT_TRUE(the_container.find_member("b.txt")->visited);
    EXPECT_FALSE(the_container.find_member("c.txt")->visited) << "lookups fold no case";
    // Marks two members by hand so that close() has a visited set to write that differs from the
    // one read.
    the_container.find_member("?edit.txt")->visited = true;
    the_container.find_member("c.txt")->visited = true;
    // The data file is closed before anything else is opened.
    std::vector<std::string> files = fake.calls_of({"open_file", "close_file"});
    // The data file is closed before visited.txt is opened, so at most one file is open at a time.
    EXPECT_EQ(files, (std::vector<std::string>{"open_file m.dat", "close_file", "open_file visited.txt",
                                               "close_file"}));

    the_container.close();
    EXPECT_EQ(the_container.members, nullptr);
    // Only the visited members are written, in tree order, each followed by CR LF; missing.txt
    // from the read list does not survive.
    EXPECT_EQ(fake.temp["visited.txt"], "?edit.txt\r\nb.txt\r\nc.txt\r\n");
    EXPECT_EQ(fake.calls_of({"create_file"}), (std::vector<std::string>{"create_file visited.txt 7"}));
}

TEST_F(ContainerTest, CloseWithoutMembersWritesNothing) {
    the_container.close();
    // With no members there is nothing to record, so no visited file is created.
    EXPECT_EQ(fake.count("create_file"), 0);
}

TEST_F(ContainerTest, ManyMembersInNameOrderOpenIntoAShallowTree) {
    // Names in archive order sorted, the order that would chain a tree built by plain
    // insertion; far more members than any magazine has.
    const int count = 40000;
    RarWriter rar;
    char name[16];
    for (int i = 0; i < count; ++i) {
        // Zero padding makes text order equal numeric order, so the archive holds the names
        // already sorted.
        snprintf(name, sizeof name, "%06d.x", i);
        rar.stored(name, "");
    }
    ASSERT_TRUE(open_with(rar.end().bytes));
    // count + 1 because ?edit.txt is added to the 40000 members.
    EXPECT_EQ(Tree::count(the_container.members), count + 1u) << "and ?edit.txt";
    unsigned depth = 0;
    // Counts the nodes along the rightmost path. Sorted insertion without balancing would make
    // this path 40001 nodes long.
    for (Tree* node = the_container.members; node; node = node->right)
        ++depth;
    // 40001 nodes need at least 16 levels (2^15 = 32768 < 40001 ≤ 65535), so 17 leaves one level
    // of slack for the balancing.
    EXPECT_LE(depth, 17u);
    for (int i : {0, 1, count / 2, count - 1}) {
        snprintf(name, sizeof name, "%06d.x", i);
        EXPECT_NE(the_container.find_member(name), nullptr) << name;
    }
}

TEST_F(ContainerTest, ReadBlockHeaderGivesPositionsAndFields) {
    RarMember m;
    m.name = "Dir\\F.txt";
    m.data = "12345";
    m.unp_size = 9;
    m.unp_ver = 20;
    m.method = '3';
    m.attr = 0x10; // a directory attribute only counts below version 20
    fake.add_file("m.dat", RarWriter().member(m).bytes);
    // Set by hand because open() is bypassed here; false means the bytes are read as written.
    the_container.scrambled = false;
    // Opens the data file directly on the fake, so read_block_header is tested on its own, outside
    // open().
    ASSERT_TRUE(fake.open_file("m.dat"));
    BlockHeader header;
    // 20 is where RarWriter places the first block after the marker and main header.
    int64_t position = 20;
    uint8_t type = 0;
    ASSERT_TRUE(the_container.read_block_header(header, position, type));
    EXPECT_EQ(type, 0x74);
    // 32 bytes of fixed fields plus the 9 bytes of "Dir\\F.txt".
    EXPECT_EQ(header.head_size, 32 + 9);
    // The position moves past the header and the 5 data bytes: 20 + 41 + 5 = 66.
    EXPECT_EQ(position, 20 + 32 + 9 + 5);
    EXPECT_EQ(header.pack_size, 5u);
    EXPECT_EQ(header.unp_size, 9u);
    EXPECT_EQ(header.unp_ver, 20);
    EXPECT_EQ(header.head_flags, 0x8000) << "version 20 keeps the flags";
    EXPECT_STREQ(header.name, "Dir\\F.txt");
    // At the end of the file: end of archive.
    ASSERT_TRUE(the_container.read_block_header(header, position, type));
    EXPECT_EQ(type, 0x7b);
    // Closes the file opened above, since close() never saw it and the fixture requires balanced
    // calls.
    fake.close_file();
}

TEST_F(ContainerTest, TheCommandLineArticleJoinsAsALeafAndBecomesTheMainArticle) {
    ASSERT_TRUE(open_with(RarWriter().stored("main.txt", "m").stored("z.txt", "z").end().bytes));
    add_user_article(); // none given: nothing happens
    // The placeholder and two members, unchanged by the call.
    EXPECT_EQ(names().size(), 3u);

    // Both strings are freed with delete[] at the end of the test, so str_dup allocates with
    // new[].
    the_parameters.article_path = str_dup("../My Notes/Draft.TXT");
    the_parameters.main = str_dup("main.txt");
    add_user_article();
    // The path keeps its case, its spaces and its "../", with no lower-casing or slash conversion.
    File* user = the_container.find_member("../My Notes/Draft.TXT");
    ASSERT_NE(user, nullptr) << "named exactly by the path";
    EXPECT_EQ(user->type, FILE_TEXT);
    EXPECT_EQ(user->packed_size, 0u);
    // Added as a leaf with no children.
    EXPECT_EQ(user->left, nullptr);
    EXPECT_EQ(user->right, nullptr);
    // The main article now names the command-line article's path instead of main.txt.
    EXPECT_STREQ(the_parameters.main, "../My Notes/Draft.TXT");
    EXPECT_EQ(the_container.article_count, 2) << "the command-line article does not count";
    // Placed in the working folder under the exact path, so load() must open the path as given.
    fake.working["../My Notes/Draft.TXT"] = "draft";
    char* buffer = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(user->load(buffer, length)) << "the user's own path opens as given";
    delete[] buffer;
    // Frees the strings and clears the globals so that later tests start with no command-line
    // article.
    delete[] the_parameters.article_path;
    delete[] the_parameters.main;
    the_parameters.article_path = nullptr;
    the_parameters.main = nullptr;
}

} // namespace
