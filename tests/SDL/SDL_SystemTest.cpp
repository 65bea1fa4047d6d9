// SDLSystem: options, start-up folders and listing, file operations, user settings,
// links, the error text, the critical check and the trace lines.
#include "SystemFixture.h"

#include <cstring>
#include <functional>
#include <set>

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// The whole help output, tabs included. OptionsAndHelp compares everything captured from standard
// output during construction against it, so the program's help text and this string must change
// together.
const char* const HELP_TEXT = "\n"
                              "Lumivane 2, a reader for electronic magazines\n"
                              "Version 2.0.22\n"
                              "Reads the first *.dat magazine of the working folder.\n"
                              "\n"
                              "\t-h, -help\t\tthis text\n"
                              "\t-c, -config\t\tforce showing of configuration window\n"
                              "\t-s X, -song X\t\tplay song X instead of default music\n"
                              "\t-a X, -article X\tshow article X instead of default\n";

// Lets EXPECT_EQ compare a user string that may be null with an expected one that may be null,
// since building a std::string from a null pointer is not allowed. Both sides then print readably
// in a failure message.
std::string orNull(const char* text) {
    return text ? text : "(null)";
}

// Takes every name of one find_files walk.
std::vector<std::string> walk(SDLSystem* system) {
    std::vector<std::string> names;
    // find_files looks at the pattern only when no walk is running, and "*.*" starts one.
    // FindFilesContinuesAWalkWhateverThePattern shows that "*.dat" does not.
    char pattern[] = "*.*";
    char* name = pattern;
    // Each true return points name at a new[] array that the caller owns, so the name is copied
    // into the vector and then deleted. A false return ends the walk.
    while (system->find_files(&name)) {
        names.push_back(name);
        delete[] name;
    }
    return names;
}

} // namespace

using SDLSystemTest = SystemFixture;

TEST_F(SDLSystemTest, OptionsAndHelp) {
    // Each row builds a fresh system from its arguments and checks five things: the help output,
    // readiness, failure, both user strings and the start-song flag.
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        bool help;
        const char* song;    // get_user_string(5)
        const char* article; // get_user_string(4)
    };
    const Row rows[] = {
        {"no options", {}, false, nullptr, nullptr},
        {"-h", {"-h"}, true, nullptr, nullptr},
        {"-help in capitals", {"-HELP"}, true, nullptr, nullptr},
        {"-Help mixed case", {"-Help"}, true, nullptr, nullptr},
        {"options before -h are applied",
         {"-s", "a.ogg", "-a", "b.txt", "-h", "-s", "c.ogg"},
         true,
         "a.ogg",
         "b.txt"},
        {"-s", {"-s", "song.ogg"}, false, "song.ogg", nullptr},
        {"-SONG", {"-SONG", "song.mod"}, false, "song.mod", nullptr},
        {"-s last is ignored", {"-s"}, false, nullptr, nullptr},
        {"-s takes an option as its value", {"-s", "-c"}, false, "-c", nullptr},
        {"a later -s wins", {"-s", "a.ogg", "-song", "b.ogg"}, false, "b.ogg", nullptr},
        {"-s with an empty value", {"-s", ""}, false, nullptr, nullptr},
        {"-a", {"-a", "news.txt"}, false, nullptr, "news.txt"},
        {"-Article", {"-Article", "news.txt"}, false, nullptr, "news.txt"},
        {"-article last is ignored", {"-article"}, false, nullptr, nullptr},
        {"unknown arguments are skipped", {"-x", "magazine", "--help", "-hh"}, false, nullptr, nullptr},
    };
    // Read once before the loop, so that each row can show that parsing options leaves the
    // configuration file byte for byte as it was.
    const std::string config = configText();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The help text is printed while the system is being built, so the capture has to begin
        // before makeSystem.
        CaptureStdout();
        SDLSystem* system = makeSystem(row.arguments);
        EXPECT_EQ(GetCapturedStdout(), row.help ? std::string(HELP_TEXT) : std::string());
        // A help request leaves the system not ready but not failed. In the row "options before -h
        // are applied", a.ogg and b.txt are still kept because they come ahead of -h, while the
        // later "-s c.ogg" is never read.
        EXPECT_EQ(system->is_ready(), !row.help);
        EXPECT_FALSE(system->failed()) << "-h is no failure";
        EXPECT_EQ(orNull(system->get_user_string(USER_STRING_SONG)), orNull(row.song));
        EXPECT_EQ(orNull(system->get_user_string(USER_STRING_ARTICLE)), orNull(row.article));
        // The flag is 0 exactly when a song string stands. The row "-s" with an empty value
        // therefore counts as no song and keeps the flag at 1.
        EXPECT_EQ(system->get_user_flag(USER_FLAG_START_SONG), row.song ? 0 : 1);
        // The configuration is written only by the configuration window (ConfigPanelTest
        // runs "-c").
        EXPECT_EQ(configText(), config);
        // Every row needs its own system, because options are read only at construction.
        destroy(system);
    }
}

TEST_F(SDLSystemTest, HelpStopsBeforeFoldersAndFonts) {
    CaptureStdout();
    SDLSystem* system = makeSystem({"-h"});
    // The help output is only drained here; this test cares about what start-up did not create.
    GetCapturedStdout();
    EXPECT_FALSE(system->is_ready());
    // None of the two folders or the font cache exist afterwards, so the help path returns before
    // any of them would be made.
    EXPECT_FALSE(fs::exists(work / "save"));
    EXPECT_FALSE(fs::exists(work / "temp"));
    EXPECT_FALSE(fs::exists(home / ".lumivane2_font_cache"));
}

TEST_F(SDLSystemTest, StartUpMakesFoldersAndListsTheWorkingFolderOnce) {
    // A temp folder that already holds a file checks that start-up keeps existing temp contents
    // rather than clearing them.
    fs::create_directories(work / "temp");
    writeFile(work / "temp" / "kept.txt", "kept");
    writeFile(work / "Magazine.DAT", "data");
    writeFile(work / "readme.txt", "text");

    SDLSystem* system = makeSystem();
    EXPECT_TRUE(system->is_ready());
    EXPECT_TRUE(fs::is_directory(work / "save"));
    EXPECT_TRUE(fs::is_directory(work / "temp"));
    EXPECT_EQ(readFile(work / "temp" / "kept.txt"), "kept");

    // Written after construction. The folder is listed once at start-up, so later.txt must appear
    // in neither walk.
    writeFile(work / "later.txt", "too late");
    const std::vector<std::string> first = walk(system);
    const std::set<std::string> names(first.begin(), first.end());
    // save and temp appear in the listing, so the listing is taken after start-up has made both
    // folders.
    EXPECT_EQ(names, (std::set<std::string>{"Magazine.DAT", "readme.txt", "save", "temp"}));
    // Equal sizes mean that no name was yielded twice within one walk.
    EXPECT_EQ(first.size(), names.size());
    // A second walk starts again and yields the same names in the same order.
    EXPECT_EQ(walk(system), first);
}

TEST_F(SDLSystemTest, FindFilesContinuesAWalkWhateverThePattern) {
    SDLSystem* system = makeSystem();
    const std::vector<std::string> all = walk(system);
    // At least two names are needed to tell a walk that was started from one that was continued.
    // save and temp alone supply them.
    ASSERT_GE(all.size(), 2u);

    char other[] = "*.dat";
    char* name = other;
    // With no walk running, a pattern other than "*.*" starts nothing and leaves the caller's
    // pointer exactly as passed.
    EXPECT_FALSE(system->find_files(&name)) << "no walk runs";
    EXPECT_EQ(name, other);

    char start[] = "*.*";
    name = start;
    ASSERT_TRUE(system->find_files(&name));
    EXPECT_EQ(name, all[0]);
    delete[] name;
    // In the middle of a walk the "*.dat" buffer is passed, yet the second listed name comes back,
    // so the pattern counts only when a walk starts.
    name = other;
    ASSERT_TRUE(system->find_files(&name));
    EXPECT_EQ(name, all[1]);
    delete[] name;
}

TEST_F(SDLSystemTest, FindOneFile) {
    writeFile(work / "MAGAZINE.DAT", "data");
    writeFile(work / "song.ogg", "music");
    SDLSystem* system = makeSystem();
    // Made after start-up. Star patterns search only the start-up listing, while plain names go to
    // the file system, as the two "after start-up" rows show.
    writeFile(work / "late.xyz", "after start-up");
    // The first entry of a walk is recorded here, because the "*" row must answer with that same
    // name.
    char first[] = "*.*";
    char* firstName = first;
    ASSERT_TRUE(system->find_files(&firstName));
    const std::string firstEntry = firstName;
    delete[] firstName;

    struct Row {
        const char* name;
        const char* pattern;
        bool found;
        const char* answer; // null: the caller's text stays
    };
    const Row rows[] = {
        {"suffix in other case", "*.dat", true, "MAGAZINE.DAT"},
        {"suffix as written", "*.DAT", true, "MAGAZINE.DAT"},
        {"star alone gives the first entry", "*", true, firstEntry.c_str()},
        {"no entry ends so", "*.mod", false, nullptr},
        {"a file made after start-up is not listed", "*.xyz", false, nullptr},
        {"suffix longer than every name", "*a-very-long-suffix-that-no-name-has.dat", false, nullptr},
        {"plain name that opens", "song.ogg", true, nullptr},
        {"plain name made after start-up", "late.xyz", true, nullptr},
        {"plain name missing", "missing.ogg", false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A writable copy, terminator included. find_one_file takes char** and may replace the
        // pointer, and comparing with text.data() shows whether it did.
        std::vector<char> text(row.pattern, row.pattern + strlen(row.pattern) + 1);
        char* name = text.data();
        EXPECT_EQ(system->find_one_file(&name), row.found);
        // Star patterns that match answer with a new[] copy of the listed name, owned by the
        // caller. Plain names only report whether the file opens, so for "song.ogg" the result is
        // true while name is still text.data() and holds the text as given.
        if (row.answer) {
            ASSERT_NE(name, text.data());
            EXPECT_STREQ(name, row.answer);
            delete[] name;
        } else {
            EXPECT_EQ(name, text.data());
            EXPECT_STREQ(name, row.pattern);
        }
    }
}

TEST_F(SDLSystemTest, CreateFileLocations) {
    struct Row {
        const char* name;
        const char* file;
        int where;
        const char* before; // null: no file there before
        const char* path;   // relative to the working folder
        const char* after;
    };
    // The suffix is matched without regard to case, so "*.dat" finds MAGAZINE.DAT. The row with
    // where 7 passes a raw number and expects a truncated file in temp.
    const Row rows[] = {
        {"save, written anew", "page.htm", CREATE_SAVE | CREATE_TRUNCATE, "old", "save/page.htm", "new"},
        {"save, appended", "page.htm", CREATE_SAVE, "old", "save/page.htm", "oldnew"},
        {"temp, written anew", "font.ttf", CREATE_TEMP | CREATE_TRUNCATE, "old", "temp/font.ttf", "new"},
        {"temp wins over save", "visited.txt", CREATE_SAVE | CREATE_TEMP, nullptr, "temp/visited.txt", "new"},
        {"temp and save, written anew", "visited.txt", 7, "old", "temp/visited.txt", "new"},
        {"plain name, appended", "plain.txt", 0, "old", "plain.txt", "oldnew"},
        {"plain name, written anew", "plain.txt", CREATE_TRUNCATE, "old", "plain.txt", "new"},
    };
    SDLSystem* system = makeSystem();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row sets the state before the call: the old text is written, or the file is removed
        // so that the row starts with no file.
        if (row.before)
            writeFile(work / row.path, row.before);
        else
            fs::remove(work / row.path);
        // create_file makes its file current, and write_file and close_file then act on it.
        // Without truncation the write appends, so "old" followed by "new" reads "oldnew".
        ASSERT_TRUE(system->create_file(row.file, row.where));
        EXPECT_TRUE(system->write_file("new", 3));
        EXPECT_EQ(system->close_file(), 0);
        EXPECT_EQ(readFile(work / row.path), row.after);
    }
    // Rows that give both save and temp never touch save, because visited.txt went to temp each
    // time.
    EXPECT_FALSE(fs::exists(work / "save" / "visited.txt"));
}

// Names from the magazine stay inside save and temp, never reach the fallback font that
// the program itself keeps in temp, and never name a Windows device.
TEST_F(SDLSystemTest, CreateFileKeepsMagazineNamesInsideSaveAndTemp) {
    struct Row {
        const char* name;
        const char* file;
        int where;
    };
    // "lpt9 .txt" is refused while "com0.htm" below is accepted: a blank before the dot still
    // leaves a device name, while the digit 0 does not make one.
    const Row rows[] = {
        {"parent of save", "../escaped.htm", CREATE_SAVE | CREATE_TRUNCATE},
        {"parent of temp", "../escaped.htm", CREATE_TEMP | CREATE_TRUNCATE},
        {"climbing in the middle", "pictures/../../escaped.htm", CREATE_SAVE | CREATE_TRUNCATE},
        {"backslashes", "..\\escaped.htm", CREATE_TEMP | CREATE_TRUNCATE},
        {"the parent itself", "..", CREATE_SAVE | CREATE_TRUNCATE},
        {"the fallback font", "default.ttf", CREATE_TEMP | CREATE_TRUNCATE},
        {"the fallback font in capitals", "Default.TTF", CREATE_TEMP | CREATE_TRUNCATE},
        {"a Windows device, font", "con.ttf", CREATE_TEMP | CREATE_TRUNCATE},
        {"a Windows device, page", "NUL.htm", CREATE_SAVE | CREATE_TRUNCATE},
        {"a Windows device, port", "COM1.jpg", CREATE_SAVE | CREATE_TRUNCATE},
        {"a Windows device, blank", "lpt9 .txt", CREATE_SAVE | CREATE_TRUNCATE},
        {"a Windows device, bare", "aux", CREATE_TEMP | CREATE_TRUNCATE},
    };
    SDLSystem* system = makeSystem();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A refused name leaves no file current, so write_file fails as well. close_file is then
        // called with nothing open.
        EXPECT_FALSE(system->create_file(row.file, row.where));
        EXPECT_FALSE(system->write_file("x", 1));
        system->close_file();
    }
    // The climbing names reached neither the working folder nor its parent.
    EXPECT_FALSE(fs::exists(work / "escaped.htm"));
    EXPECT_FALSE(fs::exists(root / "escaped.htm"));
    // Dots that do not climb are names like any other, and so are names that only begin
    // like a device.
    for (const char* file : {"..hidden..htm", "console.htm", "com0.htm", "nul2.htm"}) {
        SCOPED_TRACE(file);
        // Each of these is created in save like any ordinary name. A leading double dot, a longer
        // word such as console, and com0 or nul2 are all allowed.
        ASSERT_TRUE(system->create_file(file, CREATE_SAVE | CREATE_TRUNCATE));
        system->close_file();
        EXPECT_TRUE(fs::exists(work / "save" / file));
    }
}

TEST_F(SDLSystemTest, OpenFileFallsBackToTemp) {
    SDLSystem* system = makeSystem();
    writeFile(work / "here.txt", "working folder");
    // The same name in both places shows the working folder taking precedence over temp.
    writeFile(work / "temp" / "here.txt", "temp folder");
    writeFile(work / "temp" / "only.txt", "only in temp");

    struct Row {
        const char* name;
        const char* path;
        const char* content; // null: does not open
        const char* error;   // standard error
    };
    // Control bytes in the name are printed as \x escapes with two hex digits: ESC becomes \x1b,
    // CR \x0d, LF \x0a, tab \x09 and DEL \x7f. Printable characters stay as written.
    const Row rows[] = {
        {"working folder wins", "here.txt", "working folder", ""},
        {"only in temp", "only.txt", "only in temp", ""},
        {"nowhere", "nowhere.txt", nullptr, "Could not open file 'nowhere.txt' for reading.\n"},
        // The name comes from the magazine: no control byte reaches the terminal.
        {"a name with control bytes", "a\x1b[2J\r\nb\t\x7f.txt", nullptr,
         "Could not open file 'a\\x1b[2J\\x0d\\x0ab\\x09\\x7f.txt' for reading.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CaptureStderr();
        bool opened = system->open_file(row.path);
        std::string errors = GetCapturedStderr();
        EXPECT_EQ(opened, row.content != nullptr);
        EXPECT_EQ(errors, row.error);
        if (row.content) {
            int32_t size = system->get_file_size();
            // The size is asked before reading, so the read that follows starts at the beginning
            // and must return the whole content.
            ASSERT_EQ(size, static_cast<int32_t>(strlen(row.content)));
            std::vector<char> buffer(size);
            EXPECT_TRUE(system->read_file(buffer.data(), size));
            EXPECT_EQ(std::string(buffer.begin(), buffer.end()), row.content);
            EXPECT_EQ(system->close_file(), 0);
        } else {
            // A failed open leaves no current file, and get_file_size then answers 0.
            EXPECT_EQ(system->get_file_size(), 0) << "no current file";
        }
    }
}

TEST_F(SDLSystemTest, ReadingSeekingAndSize) {
    writeFile(work / "data.bin", "0123456789");
    SDLSystem* system = makeSystem();
    ASSERT_TRUE(system->open_file("data.bin"));
    char buffer[16] = {};

    ASSERT_TRUE(system->read_file(buffer, 2));
    EXPECT_EQ(std::string(buffer, 2), "01");
    EXPECT_EQ(system->get_file_size(), 10);
    ASSERT_TRUE(system->read_file(buffer, 2)) << "the size leaves the position alone";
    EXPECT_EQ(std::string(buffer, 2), "23");

    ASSERT_TRUE(system->seek_file(7));
    // Ten bytes with the position at 7 leave three. A four-byte read reports failure, yet the
    // three bytes that were there have still reached the buffer.
    EXPECT_FALSE(system->read_file(buffer, 4)) << "only three bytes are left";
    EXPECT_EQ(std::string(buffer, 3), "789");
    // A read of zero bytes succeeds even at the end of the file.
    EXPECT_TRUE(system->read_file(buffer, 0));

    CaptureStdout();
    EXPECT_FALSE(system->seek_file(-1));
    EXPECT_EQ(GetCapturedStdout(), "Seek error!\n") << "printed whatever verbose says";
    // A negative size is refused rather than read.
    EXPECT_FALSE(system->read_file(buffer, -1));
    EXPECT_FALSE(system->write_file("x", 1)) << "opened for reading only";
    EXPECT_EQ(system->close_file(), 0);
}

TEST_F(SDLSystemTest, FileOperationsWithoutACurrentFileFail) {
    SDLSystem* system = makeSystem();
    char buffer[4];
    // Held as std::function so that both rounds run exactly the same checks.
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"get_file_size", [&] { EXPECT_EQ(system->get_file_size(), 0); }},
        {"seek_file", [&] { EXPECT_FALSE(system->seek_file(0)); }},
        {"read_file", [&] { EXPECT_FALSE(system->read_file(buffer, 4)); }},
        {"write_file", [&] { EXPECT_FALSE(system->write_file("abcd", 4)); }},
        {"close_file", [&] { EXPECT_EQ(system->close_file(), 0); }},
    };
    for (int round = 0; round < 2; round++) {
        // First nothing was ever open, then a file was opened and closed.
        if (round == 1) {
            writeFile(work / "x.txt", "x");
            ASSERT_TRUE(system->open_file("x.txt"));
            system->close_file();
        }
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            // Any text the failing calls print is captured and thrown away; only their results are
            // checked.
            CaptureStdout();
            step.run();
            GetCapturedStdout();
        }
    }
}

TEST_F(SDLSystemTest, UserFlags) {
    struct Row {
        int number;
        int32_t answer;
        bool invalid;
    };
    // Numbers outside the named flags, here 3, 12, -1 and 0, return 0 and write a message to
    // standard error with no trailing newline.
    const Row rows[] = {
        {USER_FLAG_DPI, 96, false},
        {USER_FLAG_EFFECTS, 1, false},
        {USER_FLAG_START_SONG, 1, false},
        {USER_FLAG_ROW_ALIGN, 1, false},
        {USER_FLAG_BYTES_PER_PIXEL, 4, false},
        {USER_FLAG_BGR, 1, false},
        {USER_FLAG_SWAP_COLOURS, 0, false},
        {USER_FLAG_FAST_DCT, 0, false},
        {3, 0, true},
        {12, 0, true},
        {-1, 0, true},
        {0, 0, true},
    };
    SDLSystem* system = makeSystem();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number);
        CaptureStderr();
        EXPECT_EQ(system->get_user_flag(row.number), row.answer);
        EXPECT_EQ(GetCapturedStderr(),
                  row.invalid ? "Invalid flag given in get_user_flag. Returning 0 and hopeing for the best."
                              : "");
    }

    // A new system reads the rewritten configuration, so turning effects off turns the effects
    // flag to 0.
    ConfigValues noEffects;
    noEffects.effects = false;
    writeConfig(noEffects);
    EXPECT_EQ(makeSystem()->get_user_flag(USER_FLAG_EFFECTS), 0);
}

TEST_F(SDLSystemTest, UserStrings) {
    SDLSystem* system = makeSystem({"-a", "news.txt", "-s", "tune.ogg"});
    EXPECT_STREQ(system->get_user_string(USER_STRING_ARTICLE), "news.txt");
    EXPECT_STREQ(system->get_user_string(USER_STRING_SONG), "tune.ogg");
    // Numbers other than the article and song strings return null and write a message with no
    // trailing newline.
    for (int number : {6, 3, -5}) {
        SCOPED_TRACE(number);
        CaptureStderr();
        EXPECT_EQ(system->get_user_string(number), nullptr);
        EXPECT_EQ(GetCapturedStderr(),
                  "Invalid flag given in get_user_string. Returning NULL and hopeing for the best.");
    }
}

// The run has failed exactly while an error text stands.
TEST_F(SDLSystemTest, ErrorTextIsThePointerGiven) {
    SDLSystem* system = makeSystem();
    EXPECT_EQ(system->getErrorMessage(), nullptr);
    EXPECT_FALSE(system->failed());
    static const char text[] = "No *.dat file";
    system->set_error_message(text);
    // Compared as pointers, so the system hands back the very pointer it was given. The static
    // array keeps that pointer valid for the whole test.
    EXPECT_EQ(system->getErrorMessage(), text);
    EXPECT_TRUE(system->failed());
    system->set_error_message(nullptr);
    EXPECT_EQ(system->getErrorMessage(), nullptr);
    EXPECT_FALSE(system->failed());
}

TEST_F(SDLSystemTest, ReportsAreLinesOnStandardError) {
    SDLSystem* system = makeSystem();
    CaptureStderr();
    // report adds the newline itself.
    system->report("Font member 'big.ttf' skipped");
    EXPECT_EQ(GetCapturedStderr(), "Font member 'big.ttf' skipped\n");
}

TEST_F(SDLSystemTest, OpenLinkStartsTheConfiguredProgram) {
    SDLSystem* withoutBrowser = makeSystem();
    CaptureStdout();
    // Without an externalLink setting nothing is started, and nothing is printed either.
    withoutBrowser->open_link("http://example.org/");
    EXPECT_EQ(GetCapturedStdout(), "") << "no externalLink: nothing is started";

    ConfigValues browser;
    browser.externalLink = "true";
    writeConfig(browser);
    SDLSystem* system = makeSystem();
    CaptureStdout();
    // The configured program and the link are joined by one space, and the whole command line is
    // printed before it is run.
    system->open_link("http://example.org/");
    EXPECT_EQ(GetCapturedStdout(), "Executing 'true http://example.org/'\n");

    // No clipboard and no printer: both say they did nothing.
    CaptureStdout();
    EXPECT_FALSE(system->put_to_clipboard("text"));
    EXPECT_FALSE(system->print("title"));
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(SDLSystemTest, CriticalCheck) {
    SDLSystem* system = makeSystem();
    // Any nonzero value passes, negative ones included. Only 0 shuts the program down.
    system->critical_check(1);
    system->critical_check(-1);
    // In the threadsafe style the death test runs in a newly started child process, which gtest
    // advises once a process may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(system->critical_check(0), testing::ExitedWithCode(1),
                "^critical_check failed! Shutting down \\.\\.\\.\\.\n$");
}

TEST_F(SDLSystemTest, LaterSubsystemsAnswerAsSwitchedOff) {
    SDLSystem* system = makeSystem();
    int rate = 25;
    const uint32_t pixel = 0;
    // A four-byte value serves as the buffer: the calls are expected to fail before its contents
    // matter.
    EXPECT_EQ(system->load_sound(&pixel, 4, 22050, SAMPLE_16BIT), nullptr);
    EXPECT_FALSE(system->play_song("song.ogg", true, &pixel, 4));
    EXPECT_FALSE(system->play_song("song.ogg", false));
    EXPECT_EQ(system->open_movie("?default", 1, &rate), nullptr);
    system->draw_movie(nullptr, 0, 0, 10, 10);
    system->next_movie_frame(nullptr);
    system->close_movie(nullptr);
}

TEST_F(SDLSystemTest, TraceLines) {
    ConfigValues verbose;
    verbose.verbose = true;
    writeConfig(verbose);
    writeFile(work / "abc.txt", "abc");

    CaptureStdout();
    // With verbose on, even the constructor traces itself.
    SDLSystem* system = makeSystem();
    EXPECT_EQ(GetCapturedStdout(), "SDLSystem constructor\n");

    char buffer[8];
    const uint32_t pixels[2 * 3] = {};
    int ascent;
    int descent;
    struct Row {
        const char* expected;
        std::function<void()> run;
    };
    // Each row expects the exact standard output of one call, and an empty expectation means the
    // call traces nothing. Some rows show derived text. critical_check(31) prints its value in hex
    // as "1f", and fill_rect prints its colour as "abcdef". init_display also traces the
    // set_window_title it calls, begin_display traces a set_region with zeros, and pause_song ends
    // with no newline.
    const Row rows[] = {
        {"is_ready()\n", [&] { system->is_ready(); }},
        {"open_file: abc.txt\n", [&] { system->open_file("abc.txt"); }},
        {"get_file_size: 3\n", [&] { system->get_file_size(); }},
        {"seek_file pos: 1\n", [&] { system->seek_file(1); }},
        {"read_file, size: 2 - \n", [&] { system->read_file(buffer, 2); }},
        {"close_file\n", [&] { system->close_file(); }},
        {"create_file: out.htm, where: 5\n", [&] { system->create_file("out.htm", 5); }},
        {"write_file, 3 bytes\n", [&] { system->write_file("abc", 3); }},
        {"close_file\n", [&] { system->close_file(); }},
        {"Attempting to find files: *.*\n",
         [&] {
             char pattern[] = "*.*";
             char* name = pattern;
             // Only the call that starts the walk traces.
             while (system->find_files(&name))
                 delete[] name;
         }},
        {"find_one_file : *.dat\n",
         [&] {
             char pattern[] = "*.dat";
             char* name = pattern;
             system->find_one_file(&name);
         }},
        {"get_user_flag, flag: 4\n", [&] { system->get_user_flag(4); }},
        {"get_user_string\n", [&] { system->get_user_string(5); }},
        {"open_link: http://example.org/\n", [&] { system->open_link("http://example.org/"); }},
        {"put_to_clipboard: some text\n", [&] { system->put_to_clipboard("some text"); }},
        {"critical_check, 1f\n", [&] { system->critical_check(31); }},
        {"set_error_message : Out of memory\n", [&] { system->set_error_message("Out of memory"); }},
        {"set_error_message : \n", [&] { system->set_error_message(nullptr); }},
        {"start_timer, msg: 38, periode 1000\n", [&] { system->start_timer(38, 1000); }},
        {"stop_timer, msg: 38\n", [&] { system->stop_timer(38); }},
        {"", [&] { system->get_ticks(); }},
        {"", [&] { system->post_message(MSG_REDRAW, 0); }},
        {"",
         [&] {
             int32_t code;
             int32_t parameter;
             system->get_message(&code, &parameter);
         }},
        {"init_display, width: 640 height: 480\nset_window_title, Lumivane 2\n",
         [&] { system->init_display(640, 480); }},
        {"set_window_title, Lumivane 2\n", [&] { system->set_window_title("Lumivane 2"); }},
        {"install_font, 'serif.ttf', from: 2\n", [&] { system->install_font("serif.ttf", 2); }},
        {"create_font, 'arial', height: 16, flags: 3, charset: 0\n",
         [&] { system->create_font("arial", 16, 3, 0, &ascent, &descent); }},
        {"create_image, width: 2, height: 3\n", [&] { system->create_image(2, 3, pixels, nullptr); }},
        {"unload_image\n", [&] { system->unload_image(nullptr); }},
        {"get_text_width: word\n", [&] { system->get_text_width("word", nullptr); }},
        {"begin_display - must lock: 0\nset_region, x: 0, y:0, width: 0, height:0\n",
         [&] { system->begin_display(); }},
        {"end_display\n", [&] { system->end_display(); }},
        {"flip, effect: 1, clear_flags: 2, duration: 500\n", [&] { system->flip(1, 2, 500); }},
        {"clear_display\n", [&] { system->clear_display(); }},
        {"set_region, x: 1, y:2, width: 3, height:4\n", [&] { system->set_region(1, 2, 3, 4); }},
        {"blt, x: 1, y: 2, i_x:3, i_y:4, i_width: 5, i_height: 6\n",
         [&] { system->blt(nullptr, 1, 2, 3, 4, 5, 6); }},
        {"strech - x:1, y:2, width: 3, height: 4\n", [&] { system->strech(nullptr, 1, 2, 3, 4); }},
        {"h_line, x: -1 y: 2, length: 3\n", [&] { system->h_line(-1, 2, 3, 0xFFFFFF); }},
        {"out_text, 'Hello', length: 3, x: 1, y: 2, color:255\n",
         [&] { system->out_text("Hello", 3, 1, 2, 0xFF, nullptr); }},
        {"fill_rect - x: 1, y: 2, width: 3, height: 4, colour: abcdef\n",
         [&] { system->fill_rect(1, 2, 3, 4, 0xABCDEF); }},
        {"", [&] { system->print("title"); }},
        {"show_cursor\n", [&] { system->show_cursor(true); }},
        {"", [&] { system->move_cursor(1, 2); }},
        {"load_sound, buf: 0, size: 4, freq: 22050, flags: 3\n",
         [&] { system->load_sound(nullptr, 4, 22050, 3); }},
        {"sound_fits, size: 4, freq: 22050, flags: 3\n", [&] { system->sound_fits(4, 22050, 3); }},
        {"play_sound : 0\n", [&] { system->play_sound(nullptr); }},
        {"unload_sound : 0\n", [&] { system->unload_sound(nullptr); }},
        {"play_song from memory: theme.mod, loop: 1, pointer: 0, size: 9\n",
         [&] { system->play_song("theme.mod", true, nullptr, 9); }},
        {"play_song from file: tune.ogg, loop: 0\n", [&] { system->play_song("tune.ogg", false); }},
        {"stop_song, fade out: 1\n", [&] { system->stop_song(true); }},
        {"pause_song", [&] { system->pause_song(); }},
        {"volume_control: -1\n", [&] { system->volume_control(-1); }},
        {"", [&] { system->open_movie("clip", 1, &ascent); }},
        {"", [&] { system->build_search_index(1); }},
        {"search\n",
         [&] {
             char* word;
             char* article;
             system->search(nullptr, &word, &article);
         }},
        {"", [&] { system->reserved(); }},
    };
    // Output is captured per row, so an extra line from one call cannot hide in the next row's
    // text.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        CaptureStdout();
        row.run();
        EXPECT_EQ(GetCapturedStdout(), row.expected);
    }
    // The create_file row with where 5 left out.htm in save, so it is removed here.
    fs::remove(work / "save" / "out.htm");

    CaptureStdout();
    // The destructor traces as well, and that can only be seen by capturing around destroy.
    destroy(system);
    EXPECT_EQ(GetCapturedStdout(), "~SDLSystem\n");
}

TEST_F(SDLSystemTest, NothingIsTracedWithVerboseOff) {
    writeFile(work / "abc.txt", "abc");
    // Captured across construction too. With verbose off, not even the constructor line appears.
    CaptureStdout();
    SDLSystem* system = makeSystem();
    char buffer[4];
    system->is_ready();
    system->open_file("abc.txt");
    system->get_file_size();
    system->read_file(buffer, 3);
    system->close_file();
    system->get_user_flag(4);
    system->get_user_string(4);
    system->set_error_message(nullptr);
    system->start_timer(38, 1000);
    system->stop_timer(38);
    system->init_display(10, 10);
    system->flip(0, 0, 0);
    system->pause_song();
    destroy(system);
    // One empty string covers construction, every call above and destruction, so any single
    // untraced-by-default line would fail the test.
    EXPECT_EQ(GetCapturedStdout(), "");
}
