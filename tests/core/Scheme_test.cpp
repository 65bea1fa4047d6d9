// Schemes as config.txt declares them: defaults, sub-tags, the running theme and song
// numbers, and inheritance. Each scheme is dumped field by field and compared whole.
#include "Scheme.h"

#include "MagazineConfig.h"
#include "MagazineFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Fields = std::map<std::string, std::string>;

// Turns a null string field into the visible marker "(null)", so an unset field can still be
// compared and shown, since building a std::string from a null pointer is undefined.
std::string text(const char* value) {
    return value ? value : "(null)";
}

// Writes the value as upper-case hex with no prefix and no leading zeros; for example 0xEFEFEF
// becomes "EFEFEF" and 0x80000001 becomes "80000001". Sixteen bytes hold all eight digits and the
// terminator.
std::string hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", value);
    return buffer;
}

// Flattens a scheme into one map entry per field, so a whole scheme can be compared at once.
// Themes and songs are added only where a name is set, so expectations list just the slots in use.
// Themes are read from index 1 up to THEME_NUMBER_COUNT, and songs from index 0.
Fields dump(const Scheme& s) {
    Fields f;
    for (int n = 1; n <= THEME_NUMBER_COUNT; n++) {
        if (s.theme_names[n]) f["theme" + std::to_string(n)] = s.theme_names[n];
    }
    for (int n = 0; n < SONG_COUNT; n++) {
        if (s.song_files[n]) f["song" + std::to_string(n)] = s.song_files[n];
    }
    f["title"] = text(s.window_title);
    f["font"] = text(s.font_style);
    f["align"] = text(s.align);
    f["header"] = text(s.html_header);
    f["footer"] = text(s.html_footer);
    f["loop"] = hex(s.loop_mask);
    f["noloop"] = hex(s.noloop_mask);
    f["page_width"] = std::to_string(s.page_width);
    f["columns"] = std::to_string(s.columns);
    f["column_spacing"] = std::to_string(s.column_spacing);
    f["line_step"] = std::to_string(s.line_step);
    f["page_overlap"] = std::to_string(s.page_overlap);
    f["scroll_speed"] = std::to_string(s.scroll_speed);
    f["edge_delay"] = std::to_string(s.edge_delay);
    f["paragraph_spacing"] = std::to_string(s.paragraph_spacing);
    f["edge_width"] = std::to_string(s.edge_width);
    f["link_tolerance"] = std::to_string(s.link_tolerance);
    f["indent"] = std::to_string(s.first_line_indent);
    f["autoscroll"] = std::to_string(s.autoscroll);
    f["rule"] = hex(s.rule_colour);
    f["link"] = hex(s.link_colour);
    f["selected"] = hex(s.selected_colour);
    f["visited"] = hex(s.visited_colour);
    return f;
}

// The expected dump of a scheme with no sub-tags. It has no theme or song keys because such a
// scheme sets none.
const Fields DEFAULTS = {
    {"title", "Lumivane"},    {"font", "?default"},     {"align", "j"},
    {"header", "header.htm"}, {"footer", "footer.htm"}, {"loop", "0"},
    {"noloop", "0"},          {"page_width", "0"},      {"columns", "0"},
    {"column_spacing", "0"},  {"line_step", "20"},      {"page_overlap", "20"},
    {"scroll_speed", "200"},  {"edge_delay", "500"},    {"paragraph_spacing", "0"},
    {"edge_width", "5"},      {"link_tolerance", "5"},  {"indent", "0"},
    {"autoscroll", "0"},      {"rule", "EFEFEF"},       {"link", "EFEFEF"},
    {"selected", "7FFFFFFF"}, {"visited", "7FFFFFFF"},
};

// The defaults with some fields changed ("" removes a field).
Fields with(Fields changes) {
    // Starts from the defaults and overlays the changes. Keys the defaults lack, such as "theme1",
    // are inserted by operator[], so with({{"theme1", "z"}}) gives the defaults plus that one
    // entry.
    Fields f = DEFAULTS;
    for (const auto& change : changes) {
        if (change.second.empty()) {
            f.erase(change.first);
        } else {
            f[change.first] = change.second;
        }
    }
    return f;
}

// Prints one "key=value" line per field in the map's sorted key order, so a failed EXPECT_EQ shows
// which fields differ, whatever order they were set in.
std::string show(const Fields& fields) {
    std::string out;
    for (const auto& field : fields)
        out += field.first + "=" + field.second + "\n";
    return out;
}

// Finds a scheme in the loaded parameters by name. The tests look up lower-case names such as "s"
// for a scheme declared as S, and check for nullptr before dereferencing.
const Scheme* scheme(const char* name) {
    return static_cast<const Scheme*>(Tree::find(the_parameters.schemes, name));
}

// One case of the sub-tag table: a trace label, the text placed inside a scheme named S, and the
// expected changes from DEFAULTS.
struct Row {
    const char* name;
    const char* block; // the sub-tags of a scheme named s
    Fields changes;
};

// The rows expect out-of-range numbers to be clamped. For example, fl=-3000 gives -2048,
// tolerance=500 gives 200, and columns=12 gives 10. A set link colour carries the top bit, so
// color=1 gives 80000001. Song numbers start at 1, so the loop bit for song 1 is 2 and the noloop
// bit for song 2 is 4.
TEST(Scheme, SubTags) {
    const Row rows[] = {
        {"no sub-tags", "", {}},
        {"font, hr, html",
         "<font style=Body><hr color=ff0000><html header=Top.HTM footer=END.htm>",
         {{"font", "body"}, {"rule", "FF0000"}, {"header", "top.htm"}, {"footer", "end.htm"}}},
        {"link colours and tolerance",
         "<link color=1 selcolor=none viscolor=00ff00 tolerance=500>",
         {{"link", "80000001"}, {"selected", "7FFFFFFF"}, {"visited", "FF00"}, {"link_tolerance", "200"}}},
        {"p",
         "<p fl=-3000 spacing=4 sp=10 align=Right>",
         {{"indent", "-2048"}, {"paragraph_spacing", "4"}, {"align", "right"}}},
        {"p with sp only", "<p sp=10>", {{"paragraph_spacing", "10"}}},
        {"page",
         "<page width=0 columns=12 colspacing=-1>",
         {{"page_width", "1"}, {"columns", "10"}, {"column_spacing", "100"}}},
        {"scroll",
         "<scroll line=5 page=9999 speed=0 tolerance=0 edgedelay=20000 autoscroll>",
         {{"line_step", "5"},
          {"page_overlap", "2048"},
          {"scroll_speed", "0"},
          {"edge_width", "1"},
          {"edge_delay", "10000"},
          {"autoscroll", "1"}}},
        {"window title keeps its case", "<window title=\"My Magazine\">", {{"title", "My Magazine"}}},
        {"unknown sub-tags and attributes", "<table width=5><page size=3><font face=x>", {}},
        {"backgrounds in order",
         "<background theme=Day><background theme=night><background theme=dusk>",
         {{"theme1", "day"}, {"theme2", "night"}, {"theme3", "dusk"}}},
        {"background by id, then the next",
         "<background id=5 theme=five><background theme=six><background id=0 theme=one>",
         {{"theme5", "five"}, {"theme6", "six"}, {"theme1", "one"}}},
        {"a tenth background overwrites theme 9",
         "<background id=8 theme=a><background theme=b><background theme=c>",
         {{"theme8", "a"}, {"theme9", "c"}}},
        {"songs with loop and noloop",
         "<song file=A.XM loop><song file=b.ogg noloop>",
         {{"song1", "a.xm"}, {"song2", "b.ogg"}, {"loop", "2"}, {"noloop", "4"}}},
        {"a later song tag clears the loop bit",
         "<song file=a.xm loop noloop><song id=1>",
         {{"song1", "a.xm"}}},
        {"song ids are clamped; 31 stays 31",
         "<song id=99 file=x.xm loop><song file=y.xm>",
         {{"song31", "y.xm"}, {"loop", "0"}}},
        {"a song tag without file still sets the bits",
         "<song id=30 loop><song noloop>",
         {{"loop", "40000000"}, {"noloop", "80000000"}}},
    };
    for (const Row& row : rows) {
        // Tags any failure in this iteration with the row's name, since all rows share one test.
        SCOPED_TRACE(row.name);
        MagazineFixture magazine(std::string("<scheme name=S>") + row.block + "</scheme>");
        ASSERT_TRUE(magazine.load());
        // An assertion rather than an expectation: it stops the case before a missing scheme is
        // dereferenced on the next line.
        ASSERT_NE(scheme("s"), nullptr);
        EXPECT_EQ(show(dump(*scheme("s"))), show(with(row.changes)));
    }
}

// Scheme b's single background and song are expected in slot 1, even though scheme a had already
// used theme slots 1 and 2.
TEST(Scheme, EachSchemeStartsItsThemeAndSongNumbersAtOne) {
    MagazineFixture magazine(
        "<scheme name=a><background theme=x><background theme=y><song file=1.xm></scheme>"
        "<scheme name=b><background theme=z><song file=2.xm></scheme>");
    ASSERT_TRUE(magazine.load());
    EXPECT_EQ(show(dump(*scheme("b"))), show(with({{"theme1", "z"}, {"song1", "2.xm"}})));
}

// The child is expected to take every field of Base except noloop, edge_width and link_tolerance,
// which go back to their defaults (0, 5 and 5). The inherit name matches whatever its case; BASE
// finds Base.
TEST(Scheme, InheritCopiesAllButNoloopEdgeWidthAndLinkTolerance) {
    const char* base =
        "<scheme name=Base><background theme=t1><background theme=t2><song file=s.xm loop noloop>"
        "<song file=u.xm><window title=Base><font style=f><p align=c fl=7 spacing=3>"
        "<html header=h footer=g><page width=600 columns=2 colspacing=10>"
        "<scroll line=9 page=8 speed=7 tolerance=50 edgedelay=6 autoscroll>"
        "<link color=1 selcolor=2 viscolor=3 tolerance=99><hr color=4></scheme>";
    // There is no edge_width or link_tolerance here and no noloop, so with() leaves those at their
    // defaults. The loop bit of song 1 is kept as 2.
    const Fields inherited = {
        {"theme1", "t1"},
        {"theme2", "t2"},
        {"song1", "s.xm"},
        {"song2", "u.xm"},
        {"loop", "2"},
        {"title", "Base"},
        {"font", "f"},
        {"align", "c"},
        {"indent", "7"},
        {"paragraph_spacing", "3"},
        {"header", "h"},
        {"footer", "g"},
        {"page_width", "600"},
        {"columns", "2"},
        {"column_spacing", "10"},
        {"line_step", "9"},
        {"page_overlap", "8"},
        {"scroll_speed", "7"},
        {"edge_delay", "6"},
        {"autoscroll", "1"},
        {"link", "80000001"},
        {"selected", "80000002"},
        {"visited", "80000003"},
        {"rule", "80000004"},
    };
    MagazineFixture magazine(std::string(base) + "<scheme name=child inherit=BASE></scheme>" +
                             "<scheme name=later inherit=base><background theme=own><scroll></scheme>" +
                             "<scheme name=orphan inherit=nobody></scheme>");
    ASSERT_TRUE(magazine.load());
    EXPECT_EQ(show(dump(*scheme("child"))), show(with(inherited)));
    // The numbers start at 1 again after inheriting; a scroll tag without autoscroll clears it.
    Fields later = inherited;
    later["theme1"] = "own";
    // This restates the inherited value, showing that a bare scroll tag does not reset line_step;
    // only autoscroll changes. The own background replaces t1 in slot 1 while theme2 keeps t2.
    later["line_step"] = "9";
    later["autoscroll"] = "0";
    EXPECT_EQ(show(dump(*scheme("later"))), show(with(later)));
    // An inherit name with no matching scheme is expected to leave the scheme at the defaults.
    EXPECT_EQ(show(dump(*scheme("orphan"))), show(DEFAULTS));
}

TEST(Scheme, TheDefaultTitleFollowsTheDataFileVariant) {
    MagazineFixture magazine({{"config.txt", "<scheme name=s></scheme>"}}, true);
    ASSERT_TRUE(magazine.load());
    // text() makes a null title show as "(null)" instead of failing inside the comparison.
    EXPECT_EQ(text(scheme("s")->window_title), edition_title(1));
    // The two titles must differ, or the comparison above could pass whichever variant supplied
    // the default.
    EXPECT_STRNE(edition_title(0), edition_title(1));
}

} // namespace
