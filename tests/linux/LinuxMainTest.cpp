// The Linux program as a user starts it: its exit code and what it prints, run in a fresh
// working folder with a fresh home.
#include "../SDL/SystemFixture.h"
#include "RarWriter.h"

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
