// The Windows platform layer, run under wine: per-user paths, folder listings, folders,
// and the programs it starts (a fake browser and a fake unmo3 that record their
// arguments and end with a chosen status).
#include "CYGWINPlatform.h"
#include "LinkAddresses.h"

#include <direct.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Binary mode keeps the fake program's line ends unchanged; a file that cannot be opened yields
// the empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    // The stream is a temporary, so the file is closed and complete by the end of this statement;
    // binary mode keeps the "\r\n" of the batch texts as written.
    std::ofstream(path, std::ios::binary) << text;
}

bool isFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    // GetFileAttributesA answers INVALID_FILE_ATTRIBUTES for a missing path, which must be ruled
    // out first because that value has the directory bit set.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool exists(const std::string& path) {
    // True for files and folders alike.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Sets (or with null unsets) an environment variable for this test and what it starts;
// the old value comes back at the end of the scope.
class ScopedEnv {
public:
    // The old value is copied into _old, and _had records whether there was one at all, so an
    // unset variable is unset again at the end rather than left set to an empty value.
    ScopedEnv(const char* name, const char* value) : _name(name) {
        const char* old = getenv(name);
        _had = old != nullptr;
        if (old) _old = old;
        set(value);
    }
    // Restores in reverse order of nesting when several ScopedEnv objects change one name, so each
    // scope ends by putting back what it found.
    ~ScopedEnv() { set(_had ? _old.c_str() : nullptr); }

private:
    void set(const char* value) {
        // _putenv with "NAME=" removes the variable, from the runtime's copy and the
        // process environment that started programs inherit.
        _putenv((_name + "=" + (value ? value : "")).c_str());
    }
    std::string _name;
    std::string _old;
    // False when the variable was absent; _old is then unused.
    bool _had;
};

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class ScratchFolder {
public:
    // GetTempPathA's answer ends in a backslash, so the name is appended directly; the process id
    // and a per-process serial keep folders apart, for example lumivane-test-1234-0 then
    // lumivane-test-1234-1.
    ScratchFolder() {
        char base[MAX_PATH];
        GetTempPathA(sizeof base, base);
        static int serial;
        _path = std::string(base) + "lumivane-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(serial++);
        _mkdir(_path.c_str());
    }
    ~ScratchFolder() { removeTree(_path); }
    const std::string& path() const { return _path; }
    // Joins with one backslash, so dir / "a.ttf" is the file inside; the name may hold more
    // separators of its own.
    std::string operator/(const std::string& name) const { return _path + "\\" + name; }

    // Depth first: each subfolder is emptied and removed before its parent, because
    // RemoveDirectoryA only removes an empty folder; "." and ".." are skipped so the walk never
    // climbs out of the tree.
    static void removeTree(const std::string& path) {
        WIN32_FIND_DATAA entry;
        HANDLE find = FindFirstFileA((path + "\\*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                std::string name = entry.cFileName;
                if (name == "." || name == "..") continue;
                std::string child = path + "\\" + name;
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    removeTree(child);
                else
                    DeleteFileA(child.c_str());
            } while (FindNextFileA(find, &entry));
            // The search handle is closed before the folder itself is removed.
            FindClose(find);
        }
        RemoveDirectoryA(path.c_str());
    }

private:
    std::string _path;
};

class ScopedChdir {
public:
    // If the working folder cannot be read, "." is kept, so restoring at the end leaves the
    // working folder where it is.
    explicit ScopedChdir(const std::string& path) {
        char old[MAX_PATH];
        _old = _getcwd(old, sizeof old) ? old : ".";
        _chdir(path.c_str());
    }
    ~ScopedChdir() { _chdir(_old.c_str()); }

private:
    std::string _old;
};

// The texts listDirectory adds are copied and then released with Vector_deleteAll; sorting makes
// the result independent of the order the folder gives.
std::vector<std::string> listing(CYGWINPlatform& platform, const char* folder) {
    Vector* out = Vector_new();
    platform.listDirectory(folder, out);
    std::vector<std::string> names;
    for (int i = 0; i < Vector_size(out); i++)
        names.push_back(static_cast<const char*>(Vector_get(out, i)));
    Vector_deleteAll(out);
    std::sort(names.begin(), names.end());
    return names;
}

// The fake program beside this test program, and what it recorded.
std::string fakeProgram() {
    char path[MAX_PATH];
    // length counts the characters written, so self holds just the path; with no backslash, npos +
    // 1 is 0 and only the fake program's name remains.
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string self(path, length);
    return self.substr(0, self.find_last_of('\\') + 1) + "lumivane_fake_program.exe";
}

// count starts at -1, so a missing or empty log fails the comparison with zero lines; an argument
// holding a line break would also show as extra lines.
std::vector<std::string> recordedArguments(const std::string& log) {
    std::istringstream in(readFile(log));
    std::vector<std::string> arguments;
    int count = -1;
    in >> count;
    std::string line;
    // Consumes the rest of the count's line, so the loop below reads only arguments.
    std::getline(in, line);
    while (std::getline(in, line))
        arguments.push_back(line);
    EXPECT_EQ(count, static_cast<int>(arguments.size())) << "an argument was split or joined";
    return arguments;
}

// Paths and addresses that a naive command line would split or unquote: a quote, a
// trailing backslash (which would escape the closing quote), blanks, and runs of
// backslashes before a quote. (An empty address is no address: it is refused, and its
// quoting is checked on the command line alone.)
const char* const AWKWARD_TEXTS[] = {
    "a\"b",      "C:\\dir\\", "x y", "http://example.org/a page.html?q=\"1 2\"", "\\\\server\\share\\\"x\\\\",
    "tab\there",
};

TEST(CYGWINPlatform, ConstantAnswers) {
    CYGWINPlatform platform;
    EXPECT_STREQ(platform.pathSeparator(), "\\");
    EXPECT_STREQ(platform.currentDirPrefix(), ".\\");
    EXPECT_STREQ(platform.defaultFontPath(), "~/fonts/");
    EXPECT_EQ(platform.platformKind(), 2);
    // This platform has no clipboard, so putting text there always fails.
    EXPECT_FALSE(platform.putToClipboard("no clipboard"));
}

TEST(CYGWINPlatform, PerUserPathsComeFromUserprofileOnFirstUse) {
    struct Row {
        const char* profile;
        const char* config;
        const char* override;
        const char* cache;
    } rows[] = {
        {"C:\\users\\reader", "C:\\users\\reader\\lumivane2", "C:\\users\\reader\\lumivane2_font_override",
         "C:\\users\\reader\\lumivane2_font_cache"},
        {"D:\\a b\\", "D:\\a b\\\\lumivane2", "D:\\a b\\\\lumivane2_font_override",
         "D:\\a b\\\\lumivane2_font_cache"},
    };
    // The second profile ends in a backslash and its expected paths keep it doubled: the separator
    // is added without looking at how the profile ends.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.profile);
        ScopedEnv profile("USERPROFILE", row.profile);
        CYGWINPlatform platform;
        const char* config = platform.configPath();
        EXPECT_STREQ(config, row.config);
        EXPECT_STREQ(platform.fontOverridePath(), row.override);
        EXPECT_STREQ(platform.fontCachePath(), row.cache);
        ScopedEnv moved("USERPROFILE", "E:\\elsewhere");
        // The same pointer comes back: the path was built once and kept.
        EXPECT_EQ(platform.configPath(), config) << "kept, not rebuilt";
        EXPECT_STREQ(platform.fontOverridePath(), row.override);
        EXPECT_STREQ(platform.fontCachePath(), row.cache);
    }
}

// With USERPROFILE unset, only the ending \lumivane2 is fixed; what comes before it must be an
// existing folder.
TEST(CYGWINPlatform, WithoutUserprofileTheSystemsProfileFolderIsUsed) {
    ScopedEnv profile("USERPROFILE", nullptr);
    CYGWINPlatform platform;
    std::string config = platform.configPath();
    const std::string name = "\\lumivane2";
    ASSERT_GT(config.size(), name.size());
    EXPECT_EQ(config.substr(config.size() - name.size()), name);
    EXPECT_TRUE(isFolder(config.substr(0, config.size() - name.size()))) << config;
}

TEST(CYGWINPlatform, ListingWithAndWithoutTheWorkingFolderPrefix) {
    ScratchFolder dir;
    writeFile(dir / "a.ttf", "x");
    writeFile(dir / "b c.txt", "y");
    _mkdir((dir / "sub").c_str());
    ScopedChdir here(dir.path());
    CYGWINPlatform platform;

    using Names = std::vector<std::string>;
    // ".\\" is the working folder prefix, which is dropped from the answers; "." is not, so it is
    // put in front of each name as it stands, with no separator added.
    EXPECT_EQ(listing(platform, ".\\"), (Names{"a.ttf", "b c.txt", "sub"})) << "bare names, no . or ..";
    EXPECT_EQ(listing(platform, "."), (Names{".a.ttf", ".b c.txt", ".sub"})) << "joined without a separator";
    std::string withSeparator = dir.path() + "\\";
    EXPECT_EQ(listing(platform, withSeparator.c_str()),
              (Names{withSeparator + "a.ttf", withSeparator + "b c.txt", withSeparator + "sub"}));
    // An empty folder and one that cannot be opened both give no names and no failure.
    EXPECT_EQ(listing(platform, "sub"), Names{}) << "an empty folder";
    EXPECT_EQ(listing(platform, "missing\\"), Names{}) << "a folder that cannot be opened";
}

TEST(CYGWINPlatform, MakeDirectoryMakesEveryMissingFolderAndKeepsExistingOnes) {
    ScratchFolder dir;
    CYGWINPlatform platform;
    // Every missing parent is made, and both kinds of separator are accepted: "x y", "nested" and
    // "deeper" all come from one call.
    platform.makeDirectory((dir / "save").c_str());
    platform.makeDirectory((dir / "x y\\nested/deeper").c_str());
    EXPECT_TRUE(isFolder(dir / "save"));
    EXPECT_TRUE(isFolder(dir / "x y\\nested\\deeper"));

    writeFile(dir / "save\\kept.txt", "kept");
    platform.makeDirectory((dir / "save").c_str());
    // Making a folder that exists must keep its contents.
    EXPECT_EQ(readFile(dir / "save\\kept.txt"), "kept") << "an existing folder stays as it was";

    // A name cmd would read as two commands makes nothing else.
    platform.makeDirectory((dir / "t & mkdir injected").c_str());
    EXPECT_TRUE(isFolder(dir / "t & mkdir injected"));
    // The two places where a separate "mkdir injected" run by cmd would have made a folder.
    EXPECT_FALSE(exists(dir / "injected"));
    EXPECT_FALSE(exists("injected"));
}

TEST(CYGWINPlatformCommandLine, EachArgumentParsesBackAsOne) {
    struct Row {
        const char* argument;
        const char* quoted;
    } rows[] = {
        {"a\"b", "\"a\\\"b\""}, {"C:\\dir\\", "\"C:\\dir\\\\\""},
        {"x y", "\"x y\""},     {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"", "\"\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argument);
        char* line = CYGWINPlatform_commandLine("prog", &row.argument, 1);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(std::string(line), std::string("\"prog\" ") + row.quoted);
        // The answer comes from new[], so it is released with delete[].
        delete[] line;
    }
}

// Members are built in declaration order: the folder, the log path inside it, LUMIVANE_FAKE_LOG
// pointing there, then the platform. The log file exists only if a fake program ran, which is how
// the tests tell whether anything was started.
class CYGWINPlatformPrograms : public ::testing::Test {
protected:
    ScratchFolder dir;
    std::string log = dir / "arguments.txt";
    ScopedEnv logEnv{"LUMIVANE_FAKE_LOG", log.c_str()};
    CYGWINPlatform platform;
};

TEST_F(CYGWINPlatformPrograms, OpenLinkPassesTheAddressAsOneArgumentAndWaits) {
    // The browser's own path holds a blank too.
    _mkdir((dir / "my browser").c_str());
    const std::string browser = dir / "my browser\\browser.exe";
    // FALSE lets the copy replace an existing file.
    ASSERT_TRUE(CopyFileA(fakeProgram().c_str(), browser.c_str(), FALSE));
    int serial = 0;
    for (const char* url : AWKWARD_TEXTS) {
        SCOPED_TRACE(url);
        // A log of its own for every address: no case waits on the removal of another's.
        const std::string caseLog = dir / ("arguments-" + std::to_string(serial++) + ".txt");
        ScopedEnv caseLogEnv("LUMIVANE_FAKE_LOG", caseLog.c_str());
        // Under wine a launch has been seen, rarely and not reproducibly, to leave no
        // record at all; what is tested here is what a started browser receives, so
        // only a launch that recorded nothing is tried again.
        for (int attempt = 0; attempt < 3 && !exists(caseLog); attempt++)
            platform.openLink(url, browser.c_str());
        // Waited for: the record is complete when openLink returns.
        EXPECT_EQ(recordedArguments(caseLog), std::vector<std::string>{url});
    }
}

// Nothing must be started in any row: no log from the fake browser and no marker file from a batch
// file.
TEST_F(CYGWINPlatformPrograms, OpenLinkStartsNothingItShouldNot) {
    const std::string browser = fakeProgram();
    const std::string batch = dir / "browser";
    // Run by cmd, either batch file writes batch-ran.txt into the scratch folder.
    writeFile(batch + ".bat", "@echo ran > \"" + (dir / "batch-ran.txt") + "\"\r\n");
    writeFile(batch + ".cmd", "@echo ran > \"" + (dir / "batch-ran.txt") + "\"\r\n");
    // Windows drops trailing dots and blanks from a file name: each of these runs the
    // batch file.
    const std::string batchNames[] = {batch + ".bat",  batch + ".CMD",    batch + ".bat.",
                                      batch + ".bat ", batch + ".cmd. .", batch + ".Bat.."};
    struct Row {
        std::string what;
        const char* url;
        const char* program;
    };
    std::vector<Row> rows = {
        {"no browser configured", "http://example.org/", nullptr},
        {"an empty browser setting", "http://example.org/", ""},
        {"an address that would be an option", "-remote=evil", browser.c_str()},
    };
    // The address would run a second command if cmd read the line, so these rows check both the
    // program and the address.
    for (const std::string& name : batchNames)
        rows.push_back({"a batch file, which cmd would run: " + name, "x & echo injected", name.c_str()});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Removed before each row, so only that row's run can leave a marker.
        DeleteFileA((dir / "batch-ran.txt").c_str());
        platform.openLink(row.url, row.program);
        // This test never writes the log itself, so any log means a program ran.
        EXPECT_FALSE(exists(log));
        EXPECT_FALSE(exists(dir / "batch-ran.txt"));
    }
}

TEST_F(CYGWINPlatformPrograms, OpenLinkRefusesTheAddressesABrowserWouldTakeAsOptions) {
    const std::string browser = fakeProgram();
    for (const LinkAddress& row : LINK_ADDRESSES) {
        SCOPED_TRACE(row.what);
        // Removed first, so the check below sees only this row's launch.
        DeleteFileA(log.c_str());
        // Under wine a launch that recorded nothing is tried again, as above.
        for (int attempt = 0; attempt < (row.refusedOnWindows ? 1 : 3) && !exists(log); attempt++)
            platform.openLink(row.url, browser.c_str());
        // Refused addresses are tried just once, as no record is expected from them.
        if (row.refusedOnWindows)
            EXPECT_FALSE(exists(log));
        else
            EXPECT_EQ(recordedArguments(log), std::vector<std::string>{row.url});
    }
}

// unmo3.exe is a copy of the fake program in a folder whose name holds a blank, put first on PATH;
// TMP points at the fixture's own tmp folder, so every unpacking happens inside the scratch
// folder.
class CYGWINPlatformUnpackMo3 : public CYGWINPlatformPrograms {
protected:
    // The members built before SetUp only name the folders; they are made here, before the tool is
    // copied into one of them.
    void SetUp() override {
        _mkdir(tools.c_str());
        _mkdir(temporary.c_str());
        ASSERT_TRUE(CopyFileA(fakeProgram().c_str(), (tools + "\\unmo3.exe").c_str(), FALSE));
    }

    // Names in the temporary folder, so a test sees what unpacking left there.
    std::vector<std::string> temporaryEntries() {
        CYGWINPlatform lister;
        // With the trailing separator each entry comes back as a full path; the tests only count
        // the entries.
        std::string folder = temporary + "\\";
        return listing(lister, folder.c_str());
    }

    std::string tools = dir / "tools dir";
    std::string temporary = dir / "tmp";
    ScopedEnv pathEnv{"PATH", (tools + ";" + getenv("PATH")).c_str()};
    ScopedEnv tmpEnv{"TMP", temporary.c_str()};
};

TEST_F(CYGWINPlatformUnpackMo3, SuccessAnswersAnOutputPathInAPrivateFolderUnderTmp) {
    // A module path holding an apostrophe, quotes and blanks, each of which must reach the tool
    // unchanged.
    const char* module = "C:\\mods\\it's a \"song\"\\x.mo3";
    char* output = platform.unpackMo3(module);
    ASSERT_NE(output, nullptr);
    std::string path = output;
    delete[] output;

    const std::string prefix = temporary + "\\";
    ASSERT_EQ(path.compare(0, prefix.size(), prefix), 0) << path;
    const std::string name = "\\unpackedmod";
    ASSERT_EQ(path.substr(path.size() - name.size()), name);
    std::string folder = path.substr(0, path.size() - name.size());
    // The output lies in a folder made for this run, one level below TMP and not TMP itself.
    EXPECT_TRUE(isFolder(folder)) << "a folder of its own, made for this run";
    EXPECT_NE(folder, temporary);
    // The tool receives -s, the module and the output path, each as a single argument.
    EXPECT_EQ(recordedArguments(log), (std::vector<std::string>{"-s", module, path}));
}

TEST_F(CYGWINPlatformUnpackMo3, EveryUnpackingOfARunOverwritesOneModuleRemovedAtTheEnd) {
    std::string first;
    for (int i = 0; i < 3; i++) {
        // Alternates b, a, b, and every call must answer the first output path.
        char* output = platform.unpackMo3(i % 2 ? "a.mo3" : "b.mo3");
        ASSERT_NE(output, nullptr);
        if (i == 0) first = output;
        EXPECT_EQ(std::string(output), first);
        writeFile(output, "module");
        delete[] output;
    }
    // Only the run's folder is in TMP, however many modules were unpacked.
    EXPECT_EQ(temporaryEntries().size(), 1u) << "one folder for the run";
    platform.removeUnpackedModules();
    EXPECT_EQ(temporaryEntries(), std::vector<std::string>{}) << "folder and module removed";

    // A later unpacking makes a new folder, and the platform's end removes it.
    {
        // Its scope ends with the platform, whose end removes its folder and module.
        CYGWINPlatform another;
        char* output = another.unpackMo3("c.mo3");
        ASSERT_NE(output, nullptr);
        writeFile(output, "module");
        delete[] output;
        EXPECT_EQ(temporaryEntries().size(), 1u);
    }
    EXPECT_EQ(temporaryEntries(), std::vector<std::string>{});
}

TEST_F(CYGWINPlatformUnpackMo3, AModulePathLikeAnOptionIsMadeRelative) {
    char* output = platform.unpackMo3("-x.mo3");
    ASSERT_NE(output, nullptr);
    // Index 1 follows "-s": ".\\" in front keeps the tool from reading the module as an option.
    EXPECT_EQ(recordedArguments(log)[1], ".\\-x.mo3");
    delete[] output;
}

TEST_F(CYGWINPlatformUnpackMo3, FailureAnswersNullAndLeavesNothingBehind) {
    {
        // The fake tool ends with status 3.
        ScopedEnv status("LUMIVANE_FAKE_STATUS", "3");
        EXPECT_EQ(platform.unpackMo3("a b.mo3"), nullptr) << "a non-zero exit status";
        EXPECT_TRUE(exists(log)) << "the tool ran";
    }
    {
        // The scratch folder has no unmo3.exe of its own; the tool's copy is in a subfolder.
        ScopedEnv path("PATH", dir.path().c_str());
        // Removed so the check below sees only this call.
        DeleteFileA(log.c_str());
        EXPECT_EQ(platform.unpackMo3("a.mo3"), nullptr) << "no unmo3 on the search path";
        EXPECT_FALSE(exists(log));
    }
    // Neither failure may leave a folder behind in TMP.
    EXPECT_EQ(temporaryEntries(), std::vector<std::string>{});
}

TEST_F(CYGWINPlatformUnpackMo3, WithoutTmpTheWindowsTemporaryFolderIsUsed) {
    ScopedEnv unset("TMP", nullptr);
    char* output = platform.unpackMo3("a.mo3");
    ASSERT_NE(output, nullptr);
    std::string path = output;
    delete[] output;
    // With TMP unset the output is under the Windows temporary folder; the comparison ignores
    // case.
    const std::string prefix = "C:\\WINDOWS\\Temp\\";
    EXPECT_EQ(_strnicmp(path.c_str(), prefix.c_str(), prefix.size()), 0) << path;
    EXPECT_TRUE(isFolder(path.substr(0, path.find_last_of('\\'))));
    platform.removeUnpackedModules();
    // removeUnpackedModules also removes the folder that held the output.
    EXPECT_FALSE(exists(path.substr(0, path.find_last_of('\\'))));
}

} // namespace
