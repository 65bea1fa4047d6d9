/*
 * Tests LinuxPlatform against the real system: its fixed answers, the per-user paths taken from
 * HOME or the password database, directory listings, making folders, starting a browser, unpacking
 * mo3 modules and the shutdown signals. Programs are replaced by small shell scripts written by
 * writeRecorder. These store the argument count and each argument, and recordedArguments reads
 * them back, so each test can check that every text reached the program as exactly one argument.
 * Texts holding shell syntax check that no shell ran them: a created INJECTED file would show that
 * one did. TempDir, ScopedChdir and ScopedEnv keep each change to folders, the working folder and
 * environment variables within its test.
 */
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../SDL/FrontTestSupport.h"
#include "LinkAddresses.h"
#include "LinuxPlatform.h"
#include "SDLTimer.h"

#include <SDL.h>

namespace {

using fronttest::captureStdout;
using fronttest::exists;
using fronttest::readFile;
using fronttest::ScopedChdir;
using fronttest::ScopedEnv;
using fronttest::TempDir;
using fronttest::writeFile;

// Addresses and paths that a command shell would split, quote or run.
const char* const HOSTILE_TEXTS[] = {
    "http://example.org/a page with spaces.html",
    "it's \"quoted\"",
    "a;touch INJECTED;b",
    "$(touch INJECTED)",
    "`touch INJECTED`",
    "x | touch INJECTED && y",
};

// A fake program that waits a moment (so an early return shows), then records its
// argument count and each argument NUL-terminated into record.
void writeRecorder(const std::string& script, const std::string& record, const std::string& extra,
                   int status) {
    // The script sleeps 0.2 seconds before recording, so a caller that returned without waiting
    // would find no record yet. Its first line is the argument count and each argument then
    // follows, ended by a NUL. The text in extra runs before the script exits with the given
    // status.
    writeFile(script, "#!/bin/sh\nsleep 0.2\n"
                      "printf '%s\\n' \"$#\" > '" +
                          record +
                          "'\n"
                          "for a in \"$@\"; do printf '%s\\0' \"$a\" >> '" +
                          record + "'; done\n" + extra + "exit " + std::to_string(status) + "\n");
    // Mode 0755 makes the script runnable, which is required for it to be started as a program.
    chmod(script.c_str(), 0755);
}

// Skips the count line and splits the rest at NUL bytes. For example, "1\nabc\0" gives {"abc"}. A
// missing or empty record gives an empty vector.
std::vector<std::string> recordedArguments(const std::string& record) {
    std::string text = readFile(record);
    std::vector<std::string> arguments;
    size_t start = text.find('\n');
    if (start == std::string::npos) return arguments;
    for (size_t i = start + 1; i < text.size();) {
        size_t end = text.find('\0', i);
        arguments.push_back(text.substr(i, end - i));
        i = end + 1;
    }
    return arguments;
}

// The names are sorted because the order in which a folder lists its entries is not fixed.
std::vector<std::string> listing(LinuxPlatform& platform, const char* folder) {
    Vector* out = Vector_new();
    platform.listDirectory(folder, out);
    std::vector<std::string> names;
    for (int i = 0; i < Vector_size(out); i++)
        names.push_back(static_cast<const char*>(Vector_get(out, i)));
    // Frees the vector together with the strings listDirectory put into it.
    Vector_deleteAll(out);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(LinuxPlatform, ConstantAnswers) {
    LinuxPlatform platform;
    EXPECT_STREQ(platform.pathSeparator(), "/");
    EXPECT_STREQ(platform.currentDirPrefix(), "./");
    EXPECT_STREQ(platform.defaultFontPath(), "~/fonts/");
    EXPECT_EQ(platform.platformKind(), 0);
    // No clipboard is supported, so putting text there always fails.
    EXPECT_FALSE(platform.putToClipboard("no clipboard"));
}

// The second row shows that the home text is joined with "/" as it stands, so a trailing slash
// doubles.
TEST(LinuxPlatform, PerUserPathsComeFromHomeOnFirstUse) {
    struct Row {
        const char* home;
        const char* config;
        const char* override;
        const char* cache;
    } rows[] = {
        {"/home/reader", "/home/reader/.lumivane2", "/home/reader/.lumivane2_font_override",
         "/home/reader/.lumivane2_font_cache"},
        {"/home/reader/", "/home/reader//.lumivane2", "/home/reader//.lumivane2_font_override",
         "/home/reader//.lumivane2_font_cache"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.home);
        ScopedEnv home("HOME", row.home);
        LinuxPlatform platform;
        const char* config = platform.configPath();
        EXPECT_STREQ(config, row.config);
        EXPECT_STREQ(platform.fontOverridePath(), row.override);
        EXPECT_STREQ(platform.fontCachePath(), row.cache);
        ScopedEnv moved("HOME", "/elsewhere");
        // The same pointer after HOME changes shows the path is built once and kept.
        EXPECT_EQ(platform.configPath(), config) << "kept, not rebuilt";
        EXPECT_STREQ(platform.fontCachePath(), row.cache);
    }
}

// With HOME unset, the folder comes from the user's entry in the password database.
TEST(LinuxPlatform, WithoutHomeThePasswordDatabaseNamesTheFolder) {
    struct passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    std::string expected = std::string(entry->pw_dir) + "/.lumivane2";
    ScopedEnv home("HOME", nullptr);
    LinuxPlatform platform;
    EXPECT_EQ(platform.configPath(), expected);
}

// The rows show that each name is the folder text plus the entry name, except that the "./" prefix
// is dropped and bare names are listed.
TEST(LinuxPlatform, ListingWithAndWithoutTheWorkingFolderPrefix) {
    TempDir dir;
    writeFile(dir / "a.ttf", "x");
    writeFile(dir / "b.txt", "y");
    mkdir((dir / "sub").c_str(), 0755);
    ScopedChdir here(dir.path());
    LinuxPlatform platform;

    struct Row {
        const char* name;
        std::string folder;
        std::vector<std::string> expected;
    } rows[] = {
        {"prefix gives bare names", "./", {"a.ttf", "b.txt", "sub"}},
        {"'.' alone is joined without separator", ".", {".a.ttf", ".b.txt", ".sub"}},
        {"full folder text with separator", dir.path() + "/", {dir / "a.ttf", dir / "b.txt", dir / "sub"}},
        {"folder without trailing separator runs together",
         dir.path(),
         {dir.path() + "a.ttf", dir.path() + "b.txt", dir.path() + "sub"}},
        {"missing folder lists nothing", "./missing/", {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(listing(platform, row.folder.c_str()), row.expected) << row.name;
}

// "./save" appears twice, so making an existing folder must also succeed.
TEST(LinuxPlatform, MakeDirectoryMakesParentsAndTakesPathsLiterally) {
    TempDir dir;
    ScopedChdir here(dir.path());
    LinuxPlatform platform;
    const std::string paths[] = {"./save",
                                 "./save",
                                 "deep/er/est",
                                 "with space/$(touch INJECTED)",
                                 "semi;touch INJECTED",
                                 dir / "absolute/one/"};
    for (const std::string& path : paths) {
        platform.makeDirectory(path.c_str());
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << path;
    }
    // No INJECTED file means the paths were not given to a shell.
    EXPECT_FALSE(exists("INJECTED"));
}

// A space, quotes, a semicolon, $( ) and backticks each arrive intact as the browser's single
// argument.
TEST(LinuxPlatform, OpenLinkPassesTheAddressAsOneArgumentAndWaits) {
    TempDir dir;
    ScopedChdir here(dir.path());
    std::string browser = dir / "fake browser";
    std::string record = dir / "record";
    writeRecorder(browser, record, "", 0);
    LinuxPlatform platform;
    for (const char* url : HOSTILE_TEXTS) {
        SCOPED_TRACE(url);
        // Removing the record first ensures each check reads what this call wrote.
        unlink(record.c_str());
        std::string printed = captureStdout([&] { platform.openLink(url, browser.c_str()); });
        EXPECT_EQ(printed, "Executing '" + browser + " " + url + "'\n");
        // The record is read right after openLink returns. Since the script sleeps before writing,
        // openLink must wait for the browser to end.
        EXPECT_EQ(recordedArguments(record), std::vector<std::string>{url});
    }
    EXPECT_FALSE(exists("INJECTED"));
}

// With an empty or null program nothing is printed and nothing is started.
TEST(LinuxPlatform, OpenLinkStartsNothingWithoutProgram) {
    TempDir dir;
    std::string browser = dir / "browser";
    std::string record = dir / "record";
    writeRecorder(browser, record, "", 0);
    LinuxPlatform platform;
    struct Row {
        const char* name;
        const char* url;
        const char* program;
    } rows[] = {
        {"empty program", "http://example.org/", ""},
        {"null program", "http://example.org/", nullptr},
    };
    for (const Row& row : rows) {
        std::string printed = captureStdout([&] { platform.openLink(row.url, row.program); });
        EXPECT_EQ(printed, "") << row.name;
        EXPECT_FALSE(exists(record)) << row.name;
    }
}

TEST(LinuxPlatform, OpenLinkRefusesTheAddressesABrowserWouldTakeAsOptions) {
    TempDir dir;
    std::string browser = dir / "browser";
    std::string record = dir / "record";
    writeRecorder(browser, record, "", 0);
    LinuxPlatform platform;
    for (const LinkAddress& row : LINK_ADDRESSES) {
        SCOPED_TRACE(row.what);
        unlink(record.c_str());
        std::string printed = captureStdout([&] { platform.openLink(row.url, browser.c_str()); });
        // Rows marked refusedOnLinux print nothing and start nothing. Every other address arrives
        // unchanged as the one argument.
        if (row.refusedOnLinux) {
            EXPECT_EQ(printed, "");
            EXPECT_FALSE(exists(record));
        } else {
            EXPECT_EQ(recordedArguments(record), std::vector<std::string>{row.url});
        }
    }
}

TEST(LinuxPlatform, OpenLinkWithAMissingProgramIsNoError) {
    LinuxPlatform platform;
    std::string printed =
        captureStdout([&] { platform.openLink("http://example.org/", "/no/such/browser"); });
    // A program that cannot be started still gives the "Executing" line and returns normally.
    EXPECT_EQ(printed, "Executing '/no/such/browser http://example.org/'\n");
    // The address comes from the magazine: no control byte reaches the terminal.
    printed = captureStdout(
        [&] { platform.openLink("http://example.org/\x1b]0;x\x07\r\n\t\x7f", "/no/such/browser"); });
    // Each control byte is printed as a backslash, x and two hex digits, so the line stays one
    // visible line.
    EXPECT_EQ(printed,
              "Executing '/no/such/browser http://example.org/\\x1b]0;x\\x07\\x0d\\x0a\\x09\\x7f'\n");
}

// A fake unmo3 on the search path that records its arguments and, on success, writes
// a module to its last argument.
class LinuxPlatformUnpackMo3 : public ::testing::Test {
protected:
    void install(int status) {
        mkdir((bin / "").c_str(), 0755);
        // The extra line writes the module to "$3", the third argument, which the tests expect to
        // be the output path.
        writeRecorder(bin / "unmo3", record, "printf 'plain module' > \"$3\"\n", status);
    }

    TempDir bin;
    TempDir tmp;
    // Members are built in declaration order, so bin exists before record and PATH use it.
    // platform is destroyed first, while its folders under tmp still exist.
    std::string record = bin / "record";
    // bin comes first so the fake unmo3 is found there. /usr/bin and /bin still supply sh, sleep
    // and printf for the script.
    ScopedEnv path{"PATH", (bin.path() + ":/usr/bin:/bin").c_str()};
    LinuxPlatform platform;
};

TEST_F(LinuxPlatformUnpackMo3, WritesIntoAPrivateFolderUnderTmpdir) {
    install(0);
    ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    for (const char* module : HOSTILE_TEXTS) {
        SCOPED_TRACE(module);
        char* output = platform.unpackMo3(module);
        ASSERT_NE(output, nullptr);
        std::string out = output;
        delete[] output;
        // The output is "<folder>/unpackedmod", where the folder is a new subfolder of TMPDIR with
        // mode 0700.
        std::string folder = out.substr(0, out.rfind('/'));
        EXPECT_EQ(out.substr(folder.size()), "/unpackedmod");
        EXPECT_EQ(folder.substr(0, tmp.path().size() + 1), tmp.path() + "/");
        EXPECT_NE(folder, tmp.path()) << "never the shared folder itself";
        struct stat info;
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(readFile(out), "plain module");
        // The module text is passed as one argument after "-s", followed by the output path.
        EXPECT_EQ(recordedArguments(record), (std::vector<std::string>{"-s", module, out}));
    }
    EXPECT_FALSE(exists("INJECTED"));
}

TEST_F(LinuxPlatformUnpackMo3, EveryUnpackingOfARunOverwritesOneModuleRemovedAtTheEnd) {
    install(0);
    ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    std::vector<std::string> outputs;
    for (int i = 0; i < 5; i++) {
        char* output = platform.unpackMo3(i % 2 ? "a.mo3" : "b.mo3");
        ASSERT_NE(output, nullptr);
        outputs.push_back(output);
        delete[] output;
    }
    for (const std::string& output : outputs)
        EXPECT_EQ(output, outputs[0]);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1) << "one private folder";
    EXPECT_EQ(readFile(outputs[0]), "plain module");
    platform.removeUnpackedModules();
    // removeUnpackedModules deletes the private folder, not just the module file.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
    // A later unpacking makes a new folder, and the platform's end removes it.
    {
        LinuxPlatform another;
        char* output = another.unpackMo3("c.mo3");
        ASSERT_NE(output, nullptr);
        EXPECT_TRUE(exists(output));
        delete[] output;
    }
    // The second platform's destructor removed the folder it made, with TMPDIR still pointing at
    // tmp.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST_F(LinuxPlatformUnpackMo3, WithoutTmpdirUsesTmp) {
    install(0);
    ScopedEnv tmpdir("TMPDIR", nullptr);
    char* output = platform.unpackMo3("song.mo3");
    ASSERT_NE(output, nullptr);
    std::string out = output;
    delete[] output;
    EXPECT_EQ(out.substr(0, 5), "/tmp/");
    // The test removes the folder under /tmp itself, since it lies outside the temporary folders.
    std::filesystem::remove_all(out.substr(0, out.rfind('/')));
}

TEST_F(LinuxPlatformUnpackMo3, AModulePathLikeAnOptionIsMadeRelative) {
    install(0);
    ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    char* output = platform.unpackMo3("-o.mo3");
    ASSERT_NE(output, nullptr);
    // A path starting with "-" gains a "./" prefix so unmo3 cannot take it as an option.
    EXPECT_EQ(recordedArguments(record), (std::vector<std::string>{"-s", "./-o.mo3", output}));
    delete[] output;
}

TEST_F(LinuxPlatformUnpackMo3, FailureAnswersNullAndLeavesNothingBehind) {
    ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    // install has not run yet, so there is no unmo3 on the path.
    EXPECT_EQ(platform.unpackMo3("song.mo3"), nullptr) << "no unmo3 on the path";
    install(3);
    EXPECT_EQ(platform.unpackMo3("song.mo3"), nullptr) << "non-zero status";
    EXPECT_TRUE(exists(record)) << "the tool did run";
    // After both failures tmp is empty, so a failed unpacking removes the folder it made.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

// SIGINT, SIGTERM and SIGHUP become the reader's own shutdown, also once SDL has
// started (SDL 1.2 takes SIGINT and SIGTERM for its close event when they are left at
// their default, and the reader ignores that event).
TEST(LinuxPlatformSignals, EndTheReaderThroughItsShutdownAlsoAfterSDLStarted) {
    installShutdownSignals();
    // SDL is started after the handlers are installed, to show that SDL does not take over the
    // signals.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER), 0) << SDL_GetError();
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        clearShutdownRequest();
        ASSERT_EQ(raise(number), 0);
        EXPECT_TRUE(shutdownRequested());
        SDL_Event event;
        while (SDL_PollEvent(&event))
            EXPECT_NE(event.type, SDL_QUIT) << "SDL saw the signal";
    }
    SDL_Quit();
    // Clears the request and restores the default handlers, so later tests start without them.
    clearShutdownRequest();
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        signal(number, SIG_DFL);
}

TEST(LinuxPlatformSignals, ASecondSignalEndsTheProgramAtOnce) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        installShutdownSignals();
        raise(SIGTERM);
        // Exit status 2 would mean the first SIGTERM did not set the request.
        if (!shutdownRequested()) _exit(2);
        raise(SIGTERM);
        _exit(3); // still alive
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Being ended by the signal itself proves that the second SIGTERM ended the child at once.
    // Exit status 3 would mean the child survived it.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

} // namespace
