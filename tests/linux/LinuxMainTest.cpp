// The Linux program as a user starts it: its exit code and what it prints, run in a fresh
// working folder with a fresh home.
#include "../SDL/SystemFixture.h"
#include "RarWriter.h"

#include <algorithm>
#include <sys/wait.h>

namespace {

const std::string PROGRAM = std::string(LUMIVANE_BINARY_DIR) + "/linux/lumivane-linux";

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class LinuxMainTest : public SystemFixture {
protected:
    ProgramRun start(const std::string& arguments, const std::string& environment = "") {
        const std::string command = environment + " '" + PROGRAM + "' " + arguments + " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        ProgramRun result;
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        result.out = readFile(work / "out.txt");
        result.err = readFile(work / "err.txt");
        fs::remove(work / "out.txt");
        fs::remove(work / "err.txt");
        return result;
    }
};

} // namespace

TEST_F(LinuxMainTest, HelpEndsAtOnceWithExitCodeZero) {
    ASSERT_TRUE(fs::exists(PROGRAM)) << "build lumivane-linux first";
    const ProgramRun result = start("-h");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("Version 2.0.22\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(fs::exists(work / "save"));
    EXPECT_FALSE(fs::exists(work / "temp"));
}

// A start that fails says why on standard error and ends with exit code 1, so that a
// script or a launcher sees the failure.
TEST_F(LinuxMainTest, AFailedStartPrintsItsTextAndEndsWithExitCodeOne) {
    ASSERT_TRUE(fs::exists(PROGRAM)) << "build lumivane-linux first";
    struct Row {
        const char* name;
        std::string environment; // put before the program
        const char* file;        // a data file of the working folder, or none
        std::string bytes;
        const char* error; // a line of standard error, or its start
    };
    const Row rows[] = {
        {"no data file", "", nullptr, "", "No *.dat file\n"},
        {"a data file that is no archive", "", "magazine.dat", "not an archive", "Error in *.dat file\n"},
        {"an archive without config.txt", "", "magazine.dat",
         RarWriter().stored("main.txt", "<article>Text").end().bytes, "Cannot load configuration\n"},
        {"SDL cannot start", "SDL_VIDEODRIVER=no-such-driver", nullptr, "", "Unable to init SDL: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const fs::directory_entry& entry : fs::directory_iterator(work))
            fs::remove_all(entry.path());
        if (row.file) writeFile(work / row.file, row.bytes);
        const ProgramRun result = start("", row.environment);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(row.error), std::string::npos) << result.err;
        EXPECT_TRUE(fs::is_directory(work / "save"));
        EXPECT_TRUE(fs::is_directory(work / "temp"));
    }
}

// A member's name is whatever the data file holds: a refusal that quotes it stays one line
// on the terminal and sends no control sequence (clearing the screen, setting the title,
// overwriting the line), while a name in UTF-8 stays readable. The fonts are refused at
// the start, before the missing configuration ends it.
TEST_F(LinuxMainTest, ARefusedMembersNameReachesStandardErrorAsOneVisibleLine) {
    ASSERT_TRUE(fs::exists(PROGRAM)) << "build lumivane-linux first";
    struct Row {
        const char* what;
        const char* name;  // as the data file holds it
        const char* shown; // as the line shows it, lower-cased as the reader keeps it
    };
    const Row rows[] = {
        {"an escape and a line feed", "evil\x1b[2J\nnext.ttf", "evil\\x1b[2j\\x0anext.ttf"},
        {"a title sequence", "t\x1b]0;owned\x07.ttf", "t\\x1b]0;owned\\x07.ttf"},
        {"a carriage return", "cr\rforged.ttf", "cr\\x0dforged.ttf"},
        {"a tab", "tab\there.ttf", "tab\\x09here.ttf"},
        {"a delete", "del\x7f.ttf", "del\\x7f.ttf"},
        {"letters in UTF-8", "caf\xc3\xa9.ttf", "caf\xc3\xa9.ttf"},
    };
    const uint32_t size = 70u << 20;
    RarWriter magazine;
    for (const Row& row : rows)
        magazine.listed(row.name, size);
    writeFile(work / "magazine.dat", magazine.end().bytes);

    const ProgramRun result = start("");
    EXPECT_EQ(result.exitCode, 1);
    std::vector<std::string> lines;
    std::istringstream err(result.err);
    for (std::string line; std::getline(err, line);)
        lines.push_back(line);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string expected = std::string("Font member '") + row.shown +
                                     "' skipped: " + std::to_string(size) +
                                     " bytes, more than the 67108864 a font may have";
        EXPECT_EQ(std::count(lines.begin(), lines.end(), expected), 1) << result.err;
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Cannot load configuration");
    EXPECT_EQ(std::count_if(result.err.begin(), result.err.end(),
                            [](unsigned char c) { return (c < 0x20 && c != '\n') || c == 0x7f; }),
              0)
        << "control bytes on standard error";
}
