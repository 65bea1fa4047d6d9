// The Linux program as a user starts it: its exit code and what it prints, run in a fresh
// working folder with a fresh home.
#include "../SDL/SystemFixture.h"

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
    ProgramRun start(const std::string& arguments) {
        const std::string command = "'" + PROGRAM + "' " + arguments + " >out.txt 2>err.txt";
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

TEST_F(LinuxMainTest, TheFinalErrorTextGoesToStandardError) {
    ASSERT_TRUE(fs::exists(PROGRAM)) << "build lumivane-linux first";
    const ProgramRun result = start("");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "No *.dat file\n");
    EXPECT_TRUE(fs::is_directory(work / "save"));
    EXPECT_TRUE(fs::is_directory(work / "temp"));
}
