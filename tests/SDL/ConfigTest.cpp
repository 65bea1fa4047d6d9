/*
 * Tests that a Config built from a file path and a platform turns key=value lines into its
 * settings, prints a message to stdout for each missing or rejected key, fills the gaps with
 * defaults (some taken from the platform), and writes its settings back. Each test writes a file
 * into a temporary folder and builds the Config inside captureStdout, because the constructor does
 * the printing. fields() then flattens the Config into one text, so a whole outcome is one
 * comparison. The helper texts rebuild the exact messages in the order the constructor reports
 * missing keys.
 */
#include <climits>
#include <gtest/gtest.h>
#include <string>

#include "Config.h"
#include "FrontTestSupport.h"

namespace {

using fronttest::captureStdout;
using fronttest::joined;
using fronttest::readFile;
using fronttest::TempDir;
using fronttest::writeFile;

// A platform with Windows-like texts, so the defaults show which answer they were built from.
class StubPlatform : public Platform {
public:
    // Only the separator, the current-folder prefix and the default font path shape the tests'
    // results. The other members answer with empty or null values.
    int listDirectory(const char*, Vector*) override { return 0; }
    // With a backslash here, any default built from the separator shows it, as in DEFAULTS'
    // ".\fonts\".
    const char* pathSeparator() override { return "\\"; }
    const char* currentDirPrefix() override { return ".\\"; }
    // Null because every test passes its own path to the Config constructor.
    const char* configPath() override { return nullptr; }
    const char* fontOverridePath() override { return nullptr; }
    const char* fontCachePath() override { return nullptr; }
    void makeDirectory(const char*) override {}
    void openLink(const char*, const char*) override {}
    bool putToClipboard(const char*) override { return false; }
    char* unpackMo3(const char*) override { return nullptr; }
    int platformKind() override { return 2; }
    // This path becomes the whole font list only when the config file cannot be read at all
    // (MissingFileKeepsDefaultsWithTheDefaultFontFolder). An existing file without fontPaths gets
    // the prefix-based pair instead.
    const char* defaultFontPath() override { return "~/fonts/"; }
    bool waitForEvents(int) override { return false; }
};

// Printed when a boolean key is absent, or after a rejected value.
std::string noBool(const char* key) {
    return std::string("No entry for keyword ") + key + " in config file, should be boolean.\n";
}

// A rejected boolean prints its error and then the missing-entry line as well, so each bad value
// costs two messages and the field keeps its default.
std::string badBool(const char* key, const std::string& value) {
    return std::string("Error in config file, keyword ") + key +
           " should have a boolean value, but has: " + value + ".\n" + noBool(key);
}

std::string noInt(const char* key) {
    return std::string("No entry for keyword ") + key + " in config file, should be a positive integer.\n";
}

// The list keys are fontPaths and mixOptions. Their values split on ';' into entries.
std::string noList(const char* key) {
    return std::string("No entry for keyword ") + key +
           " in config file, should be a collection of strings separated by ';' characters.\n";
}

const std::string NO_LINK = "No entry for keyword externalLink in config file, should be a string.\n";
// Missing keys are reported in this order, which differs from the order COMPLETE writes them in.
const std::string ALL_BOOLS_MISSING = noBool("fullscreen") + noBool("verbose") + noBool("effects") +
                                      noBool("showConfig") + noBool("music") + noBool("soundEffects");
// This is everything an empty file prints: the six booleans, then mixingFrequency, the two lists
// and externalLink.
const std::string ALL_MISSING =
    ALL_BOOLS_MISSING + noInt("mixingFrequency") + noList("fontPaths") + noList("mixOptions") + NO_LINK;

// Every key, in the order the program writes them.
const std::string COMPLETE = "fontPaths=./;./fonts/\n"
                             "mixOptions=44100;22050;11025\n"
                             "showConfig=false\n"
                             "effects=false\n"
                             "mixingFrequency=22050\n"
                             "fullscreen=false\n"
                             "verbose=true\n"
                             "music=false\n"
                             "soundEffects=false\n"
                             "externalLink=firefox\n";

// What a Config holds, as one comparable text.
std::string fields(Config& config) {
    // Booleans become 1 or 0, and lists are joined with '|' so that empty entries stay visible
    // (e.g. "a||b|").
    std::string text;
    text += std::string("fullscreen=") + (config.getFullscreen() ? "1" : "0");
    text += std::string(" verbose=") + (config.getVerbose() ? "1" : "0");
    text += std::string(" effects=") + (config.getEffects() ? "1" : "0");
    text += std::string(" showConfig=") + (config.getShowConfig() ? "1" : "0");
    text += std::string(" music=") + (config.getMusic() ? "1" : "0");
    text += std::string(" soundEffects=") + (config.getSoundEffects() ? "1" : "0");
    text += " mix=" + std::to_string(config.getMixingFrequency());
    text += " fonts=[" + joined(config.getFontPaths()) + "]";
    text += " options=[" + joined(config.getMixOptions()) + "]";
    const char* link = config.getExternalLink();
    // An unset link shows as "null", while a set but empty link shows as "[]", so the two cases
    // stay apart.
    text += std::string(" link=") + (link ? "[" + std::string(link) + "]" : "null");
    return text;
}

// These are the settings of an existing file that sets nothing. The fonts default is the platform
// prefix, then the prefix plus "fonts" plus the separator.
const std::string DEFAULTS = "fullscreen=1 verbose=0 effects=1 showConfig=1 music=1 soundEffects=1 "
                             "mix=44100 fonts=[.\\|.\\fonts\\] options=[44100|22050|11025] link=null";

// One read case: the file text, the expected flattened fields and the expected stdout text.
struct ReadRow {
    const char* name;
    std::string file;
    std::string fields;
    std::string printed;
};

class ConfigRead : public ::testing::Test {
protected:
    TempDir dir;
    // The same path is overwritten for each row, so rows don't see each other's files.
    std::string path = dir / ".lumivane2";
    StubPlatform platform;
};

TEST_F(ConfigRead, FileTextsGiveFieldsAndMessages) {
    // Some rows are worth tracing. In the comment row, "#fullscreen=false" is skipped and the
    // empty line prints one malformed-line message with an empty text, while " #x=1" is accepted
    // silently as an unknown key. In the CR LF row, "22050\r" still parses as 22050, but the lists
    // and the link keep the '\r'.
    const ReadRow rows[] = {
        {"complete file reads silently", COMPLETE,
         "fullscreen=0 verbose=1 effects=0 showConfig=0 music=0 soundEffects=0 mix=22050 "
         "fonts=[./|./fonts/] options=[44100|22050|11025] link=[firefox]",
         ""},
        {"empty file: every key missing, list defaults from the platform", "", DEFAULTS, ALL_MISSING},
        {"empty line and comment; '#' after a blank is a key", "#fullscreen=false\n\n #x=1\n" + COMPLETE,
         "fullscreen=0 verbose=1 effects=0 showConfig=0 music=0 soundEffects=0 mix=22050 "
         "fonts=[./|./fonts/] options=[44100|22050|11025] link=[firefox]",
         "Malformed line in config. No '=' character, and not a comment: \n\n"},
        {"blanks around '=' belong to key and value", "fullscreen = false\n", DEFAULTS, ALL_MISSING},
        {"booleans ignore case", "fullscreen=FALSE\nverbose=True\nmusic=fAlSe\n",
         "fullscreen=0 verbose=1 effects=1 showConfig=1 music=0 soundEffects=1 mix=44100 "
         "fonts=[.\\|.\\fonts\\] options=[44100|22050|11025] link=null",
         noBool("effects") + noBool("showConfig") + noBool("soundEffects") + noInt("mixingFrequency") +
             noList("fontPaths") + noList("mixOptions") + NO_LINK},
        {"CR LF line ends make every boolean invalid",
         "fullscreen=false\r\nverbose=true\r\neffects=false\r\nshowConfig=false\r\nmusic=false\r\n"
         "soundEffects=false\r\nmixingFrequency=22050\r\nfontPaths=a\r\nmixOptions=1\r\n"
         "externalLink=b\r\n",
         "fullscreen=1 verbose=0 effects=1 showConfig=1 music=1 soundEffects=1 mix=22050 "
         "fonts=[a\r] options=[1\r] link=[b\r]",
         badBool("fullscreen", "false\r") + badBool("verbose", "true\r") + badBool("effects", "false\r") +
             badBool("showConfig", "false\r") + badBool("music", "false\r") +
             badBool("soundEffects", "false\r")},
        {"empty lists give one empty entry and no defaults", "fontPaths=\nmixOptions=a;;b;\n",
         "fullscreen=1 verbose=0 effects=1 showConfig=1 music=1 soundEffects=1 mix=44100 "
         "fonts=[] options=[a||b|] link=null",
         ALL_BOOLS_MISSING + noInt("mixingFrequency") + NO_LINK},
        {"first of two equal keys counts; empty value stays empty",
         "verbose=true\nverbose=false\nexternalLink=\nexternalLink=lynx\n",
         "fullscreen=1 verbose=1 effects=1 showConfig=1 music=1 soundEffects=1 mix=44100 "
         "fonts=[.\\|.\\fonts\\] options=[44100|22050|11025] link=[]",
         noBool("fullscreen") + noBool("effects") + noBool("showConfig") + noBool("music") +
             noBool("soundEffects") + noInt("mixingFrequency") + noList("fontPaths") + noList("mixOptions")},
        {"last line without a line end is read whole", "externalLink=x\nverbose=true",
         "fullscreen=1 verbose=1 effects=1 showConfig=1 music=1 soundEffects=1 mix=44100 "
         "fonts=[.\\|.\\fonts\\] options=[44100|22050|11025] link=[x]",
         noBool("fullscreen") + noBool("effects") + noBool("showConfig") + noBool("music") +
             noBool("soundEffects") + noInt("mixingFrequency") + noList("fontPaths") + noList("mixOptions")},
    };
    // Each pass builds a new Config from the rewritten file and deletes it, so no row inherits
    // another's state.
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(path, row.file);
        Config* config = nullptr;
        // Construction happens inside the lambda because the messages appear while the constructor
        // reads the file.
        std::string printed = captureStdout([&] { config = new Config(path.c_str(), &platform); });
        EXPECT_EQ(printed, row.printed);
        EXPECT_EQ(fields(*config), row.fields);
        delete config;
    }
}

// Every other key is present, so the only message that can appear concerns mixingFrequency.
TEST_F(ConfigRead, MixingFrequencyValues) {
    const std::string otherKeys = "fullscreen=true\nverbose=true\neffects=true\nshowConfig=true\n"
                                  "music=true\nsoundEffects=true\nfontPaths=f\nmixOptions=m\n"
                                  "externalLink=e\n";
    const std::string bad =
        "Error in config file, keyword mixingFrequency should have a positive integer value, "
        "but has: ";
    // The rows show the parsing rules. Leading blanks and '+' are accepted, trailing text after
    // digits is ignored, negatives are kept, and a value too large clamps to INT_MAX. Text with no
    // leading number, including an empty value, prints an error and keeps 44100.
    struct Row {
        const char* value;
        int expected;
        std::string printed;
    } rows[] = {
        {"22050", 22050, ""},
        {"11025kHz", 11025, ""},
        {"  +8000", 8000, ""},
        {"-5", -5, ""},
        {"99999999999999", INT_MAX, ""},
        {"fast", 44100, bad + "fast.\n" + noInt("mixingFrequency")},
        {"", 44100, bad + ".\n" + noInt("mixingFrequency")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        writeFile(path, otherKeys + "mixingFrequency=" + row.value + "\n");
        Config* config = nullptr;
        std::string printed = captureStdout([&] { config = new Config(path.c_str(), &platform); });
        EXPECT_EQ(config->getMixingFrequency(), row.expected);
        EXPECT_EQ(printed, row.printed);
        delete config;
    }
}

TEST_F(ConfigRead, ALongLineIsReadInPiecesOfTheBuffer) {
    // 13 + 1010 characters fill the 1023 that one read takes; the rest is a line of its own.
    std::string value(1010, 'a');
    // COMPLETE follows the long line. Its later "externalLink=firefox" loses to the first
    // occurrence, and every other key is present, so the only message printed concerns the 'b'
    // piece.
    writeFile(path, "externalLink=" + value + std::string(90, 'b') + "\n" + COMPLETE);
    Config* config = nullptr;
    std::string printed = captureStdout([&] { config = new Config(path.c_str(), &platform); });
    EXPECT_EQ(std::string(config->getExternalLink()), value);
    EXPECT_EQ(printed, "Malformed line in config. No '=' character, and not a comment: " +
                           std::string(90, 'b') + "\n\n");
    delete config;
}

// No file exists at the path yet, so the constructor prints the read failure and keeps every
// default.
TEST_F(ConfigRead, MissingFileKeepsDefaultsWithTheDefaultFontFolder) {
    Config* config = nullptr;
    std::string printed = captureStdout([&] { config = new Config(path.c_str(), &platform); });
    EXPECT_EQ(printed, "Could not read config file at path : " + path + "!\n");
    EXPECT_EQ(fields(*config), "fullscreen=1 verbose=0 effects=1 showConfig=1 music=1 "
                               "soundEffects=1 mix=44100 fonts=[~/fonts/] "
                               "options=[44100|22050|11025] link=null");

    // The first start's file, written when the configuration window closes.
    EXPECT_EQ(captureStdout([&] { config->write(); }), "");
    // Booleans are written as true/false and lists are joined with ';'. The null link is written
    // as an empty value, which reads back as an empty link, not null.
    EXPECT_EQ(readFile(path), "fontPaths=~/fonts/\n"
                              "mixOptions=44100;22050;11025\n"
                              "showConfig=true\n"
                              "effects=true\n"
                              "mixingFrequency=44100\n"
                              "fullscreen=true\n"
                              "verbose=false\n"
                              "music=true\n"
                              "soundEffects=true\n"
                              "externalLink=\n");
    delete config;
}

// The setters, and the pointer from getMusicFlag, change what write() stores. Song and article are
// not saved to the file, which the find for "not written" checks. showConfig=0 and soundEffects=0
// carry over from COMPLETE.
TEST_F(ConfigRead, WriteThenReadGivesTheSameSettingsSilently) {
    writeFile(path, COMPLETE);
    Config* config = nullptr;
    captureStdout([&] { config = new Config(path.c_str(), &platform); });
    config->setFullscreen(true);
    config->setEffects(true);
    config->setMixingFrequency(11025);
    config->setSong("not written");
    config->setArticle("nor this");
    *config->getMusicFlag() = true;
    config->write();
    EXPECT_EQ(readFile(path).find("not written"), std::string::npos);

    Config* again = nullptr;
    // The rewritten file holds every key, so reading it again prints nothing.
    std::string printed = captureStdout([&] { again = new Config(path.c_str(), &platform); });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(fields(*again), fields(*config));
    EXPECT_EQ(fields(*again), "fullscreen=1 verbose=1 effects=1 showConfig=0 music=1 "
                              "soundEffects=0 mix=11025 fonts=[./|./fonts/] "
                              "options=[44100|22050|11025] link=[firefox]");
    delete config;
    delete again;
}

// The folder does not exist, so the constructor's read fails (its output is discarded), and
// write() reports that it could not save.
TEST_F(ConfigRead, UnwritablePathIsReported) {
    std::string inMissingFolder = dir / "missing/.lumivane2";
    Config* config = nullptr;
    captureStdout([&] { config = new Config(inMissingFolder.c_str(), &platform); });
    EXPECT_EQ(captureStdout([&] { config->write(); }),
              "Could not save config to path: " + inMissingFolder + "\n");
    delete config;
}

// The file "none" does not exist. getSong answers null both when no song was set and when an empty
// one was, and the article starts unset.
TEST(Config, SongGetterTreatsEmptyAsNone) {
    TempDir dir;
    StubPlatform platform;
    std::string path = dir / "none";
    Config* config = nullptr;
    captureStdout([&] { config = new Config(path.c_str(), &platform); });
    EXPECT_EQ(config->getSong(), nullptr);
    config->setSong("");
    EXPECT_EQ(config->getSong(), nullptr);
    config->setSong("song.ogg");
    EXPECT_STREQ(config->getSong(), "song.ogg");
    EXPECT_EQ(config->getArticle(), nullptr);
    delete config;
}

// joinList puts ';' between entries and returns a new[] array the caller releases with delete[].
// An empty list and a list of one empty entry both give "".
TEST(Config, JoinList) {
    struct Row {
        std::vector<const char*> entries;
        const char* expected;
    } rows[] = {{{}, ""}, {{"a"}, "a"}, {{"a", "", "bc"}, "a;;bc"}, {{""}, ""}};
    for (const Row& row : rows) {
        Vector* list = Vector_new();
        for (const char* entry : row.entries)
            Vector_add(list, const_cast<char*>(entry));
        char* text = Config::joinList(list);
        EXPECT_STREQ(text, row.expected);
        delete[] text;
        Vector_delete(list);
    }
}

} // namespace
