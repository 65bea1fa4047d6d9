// HTML export: an article saved as an HTML file in the save folder, with copies of the
// pictures it shows. The page is made from the article's own mark-up, not from its
// layout: formatting tags become HTML tags, the reader's own tags are dropped or passed
// on, and text is copied byte for byte. Lines end as they do in the article; the frame
// written around the body ends its lines with CR LF.
#include "Article.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Area.h"
#include "File.h"
#include "Formatter.h"
#include "LinkRegion.h"
#include "MagazineConfig.h"
#include "Markup.h"
#include "Music.h"
#include "Palette.h"
#include "Scheme.h"
#include "StringHelpers.h"
#include "containr.h"

namespace {

const char* const DEFAULT_HEADER = "<html><body>\r\n";
const char* const DEFAULT_FOOTER = "</body></html>\r\n";

// The bytes of one save go out through this buffer, so that a long article costs a few
// large writes rather than one per tag; a write the System refuses is remembered. The
// page ends at the first run that would take it past its limit: a font style's face is
// written again at every tag that names the style, so a small article can ask for far
// more than the save may write.
struct Output {
    static const uint32_t SIZE = 4096;
    char buffer[SIZE];
    uint32_t used = 0;
    bool failed = false;
    uint64_t limit = UINT64_MAX;
    uint64_t written = 0; // taken into the buffer
    bool full = false;    // a run did not fit; nothing more is taken
    uint64_t reached = 0; // written and the run that did not fit

    void flush() {
        if (used && !the_system->write_file(buffer, static_cast<int32_t>(used))) failed = true;
        used = 0;
    }
    void bytes(const char* data, uint32_t length) {
        if (full) return;
        if (length > limit - written) {
            full = true;
            failed = true;
            reached = written + length;
            return;
        }
        written += length;
        if (length > SIZE - used) flush();
        // A run larger than the buffer is written whole, in pieces the System can take.
        while (length >= SIZE) {
            uint32_t piece = length > INT32_MAX ? INT32_MAX : length;
            if (!the_system->write_file(data, static_cast<int32_t>(piece))) failed = true;
            data += piece;
            length -= piece;
        }
        std::memcpy(buffer + used, data, length);
        used += length;
    }
    void text(const char* data) { bytes(data, static_cast<uint32_t>(std::strlen(data))); }
};

Output output;

// Attribute values come from the magazine: their quotes and angle brackets must not end
// the attribute or the tag they are written in.
void escaped(const char* value) {
    for (const char* p = value; *p; p++) {
        switch (*p) {
        case '&':
            output.text("&amp;");
            break;
        case '<':
            output.text("&lt;");
            break;
        case '>':
            output.text("&gt;");
            break;
        case '"':
            output.text("&quot;");
            break;
        default:
            output.bytes(p, 1);
        }
    }
}

// A value in double quotes.
void quoted(const char* value) {
    output.text("\"");
    escaped(value);
    output.text("\"");
}

// A value the page writes without quotes: kept so while it is one plain word, quoted as
// soon as it holds a character that would end or split an unquoted value.
void unquoted(const char* value) {
    if (std::strpbrk(value, " \t\r\n\f\"'<>=`"))
        quoted(value);
    else
        escaped(value);
}

// A file name the save may write in the save folder: never empty and never one that
// names a folder.
bool plain_file_name(const char* name) {
    return name[0] && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// The name an article's page gets: the member's base name, ".txt" becoming ".htm".
// A new[] text.
char* page_name(const char* member_name) {
    char* name = str_dup(str_basename(member_name ? member_name : ""));
    if (!name) return nullptr;
    char* dot = std::strrchr(name, '.');
    if (dot && std::strcmp(dot + 1, "txt") == 0) std::memcpy(dot + 1, "htm", 3);
    return name;
}

// The save under way, counted from 1, as File::save_number holds it.
uint32_t save_number = 0;

// Says why a header or footer member is left out, once in a save.
void report_member(File* member, const char* format, uint32_t size, uint32_t limit) {
    if (member->save_number == save_number) return;
    member->save_number = save_number;
    report_refused(format, member->name, size, limit);
}

// Loads the header or footer member; null when it is missing, does not load or is past
// its limit (said on standard error), so that the default frame stands in for it.
char* load_frame(const char* name, uint32_t limit, uint32_t& length) {
    File* member = name ? the_container.find_member(name) : nullptr;
    char* text = nullptr;
    if (member && member->load_within(limit, text, length) == LOAD_TOO_LARGE)
        report_member(member,
                      "Page frame member '%.*s' left out: %u bytes, more than the %u a page header or "
                      "footer may have",
                      length, limit);
    return text;
}

// A loaded member's bytes, or the default text without one.
void frame(const char* member_text, uint32_t member_length, const char* fallback) {
    if (member_text)
        output.bytes(member_text, member_length);
    else
        output.text(fallback);
}

// The colour as the page writes it: "#RRGGBB", undoing the exchange of red and blue that
// reading the mark-up made for the user.
void colour_attribute(uint32_t colour) {
    uint32_t high = (colour >> 16) & 0xFF;
    uint32_t low = colour & 0xFF;
    if (the_parameters.swap_colours) {
        uint32_t swap = high;
        high = low;
        low = swap;
    }
    char text[32];
    std::snprintf(text, sizeof text, " color=\"#%02X%02X%02X\"", high, (colour >> 8) & 0xFF, low);
    output.text(text);
}

// The attributes of a font tag: the style's face, size and colour, each replaced by the
// tag's own.
void font_attributes(Tag* tag) {
    char* value = nullptr;
    char* face = nullptr;
    uint32_t height = 0;
    uint32_t colour = COLOUR_NONE;
    if (tag->get_lower(KW_STYLE, value)) {
        const FontStyle* style = static_cast<const FontStyle*>(Tree::find(the_parameters.font_styles, value));
        if (style) {
            face = str_dup(style->face);
            height = style->height > 0 ? static_cast<uint32_t>(style->height) : 0;
            colour = style->colour;
        }
    }
    if (!tag->get_lower(KW_FACE, face)) tag->get_lower(KW_NAME, face);
    const uint32_t dpi = the_parameters.dpi > 0 ? static_cast<uint32_t>(the_parameters.dpi) : 1;
    uint32_t number = 0;
    if (tag->get_uint(KW_SIZE, &number, 1, 72))
        height = number * dpi / 72;
    else if (tag->get_uint(KW_HEIGHT, &number, 1, dpi))
        height = number;
    tag->get_colour(KW_COLOR, &colour);
    // A palette colour, the tag's or the style's, is the one the shown theme gives it.
    colour = resolve_colour(&the_palette, colour);

    if (face && face[0]) {
        output.text(" face=");
        unquoted(face);
    }
    if (height != 0) {
        char text[32];
        std::snprintf(text, sizeof text, " size=\"%u\"", height / 4 ? height / 4 : 1);
        output.text(text);
    }
    if (colour != COLOUR_NONE) colour_attribute(colour);
    delete[] face;
    delete[] value;
}

// The address a link's anchor points at, a new[] text; null when the link has none
// (a command other than opening an article or an external link, or no target).
char* link_address(Tag* tag) {
    char* target = nullptr;
    int code;
    char* command = nullptr;
    if (tag->get_lower(KW_COMMAND, command)) {
        code = command_code(command);
        delete[] command;
        if (code != LINK_COMMAND_ARTICLE && code != LINK_COMMAND_ARTICLE_NO_PUSH &&
            code != LINK_COMMAND_EXTERNAL)
            return nullptr;
        tag->get_lower(KW_PARAM, target);
    } else if (tag->get_lower(KW_ARTICLE, target)) {
        code = LINK_COMMAND_ARTICLE;
    } else if (tag->get_lower(KW_EXTERNAL, target)) {
        code = LINK_COMMAND_EXTERNAL;
    } else {
        return nullptr;
    }
    if (!target || code == LINK_COMMAND_EXTERNAL) return target;
    // Links between articles point at the pages those articles are saved as.
    char* address = page_name(target);
    delete[] target;
    return address;
}

// The state of one body: the alignment paragraphs take, an anchor still open, and an
// image map whose contents are left out.
struct BodyWriter {
    Article* article;
    int32_t alignment = ALIGN_JUSTIFY; // a paragraph Alignment
    bool anchor_open = false;
    bool skipping = false;

    void tag_text(const char* text) {
        output.text("<");
        output.text(text);
        output.text(">");
    }
    void source_tag(const MarkupScanner& scanner) {
        output.text("<");
        output.bytes(scanner.token_start, static_cast<uint32_t>(scanner.token_length));
        output.text(">");
    }

    // Remembers a picture for the copies; the one met last comes first. The name is taken
    // either way: without memory for its entry the picture is not copied, and its name is
    // freed here.
    void remember_picture(char*& name) {
        SavedPicture* entry = new (std::nothrow) SavedPicture;
        if (!entry) {
            delete[] name;
            name = nullptr;
            return;
        }
        str_move(entry->name, name);
        entry->next = article->saved_pictures;
        article->saved_pictures = entry;
    }

    void picture(Tag* tag) {
        char* file = nullptr;
        if (!tag->get_lower(KW_FILE, file)) return;
        output.text("<img src=");
        quoted(str_basename(file));
        char* align = nullptr;
        if (tag->get_lower(KW_ALIGN, align)) {
            switch (align[0]) {
            case 'r':
                output.text(" align=\"right\"");
                break;
            case 'l':
                output.text(" align=\"left\"");
                break;
            case 'j':
            case 't':
                output.text(" align=\"top\"");
                break;
            default:
                break;
            }
            delete[] align;
        }
        output.text(">");
        remember_picture(file);
    }

    void paragraph(Tag* tag) {
        char* align = nullptr;
        if (tag->get_lower(KW_ALIGN, align)) alignment = alignment_of(align);
        delete[] align;
        static const char* const texts[] = {"p", "p align=\"right\"", "p align=\"center\"",
                                            "p align=\"justify\""};
        tag_text(texts[alignment]);
    }

    void link(Tag* tag) {
        if (anchor_open) tag_text("/a");
        anchor_open = false;
        char* address = link_address(tag);
        if (address && address[0]) {
            output.text("<a href=");
            quoted(address);
            output.text(">");
            anchor_open = true;
        }
        delete[] address;
    }

    // One tag after the article tag.
    void tag(const MarkupScanner& scanner, Tag* tag) {
        char* value = nullptr;
        switch (tag->keyword) {
        case KW_B:
            tag_text("b");
            break;
        case KW_I:
            tag_text("i");
            break;
        case KW_U:
            tag_text("u");
            break;
        case KW_CENTER:
            tag_text("center");
            break;
        case KW_PRE:
            tag_text("pre");
            break;
        case KW_HR:
            tag_text("hr");
            break;
        case KW_BR:
        case KW_BRS:
            tag_text("br");
            break;
        case KW_TR:
        case KW_ROW:
            tag_text("tr");
            break;
        case KW_CLOSE_B:
            tag_text("/b");
            break;
        case KW_CLOSE_I:
            tag_text("/i");
            break;
        case KW_CLOSE_U:
            tag_text("/u");
            break;
        case KW_CLOSE_CENTER:
            tag_text("/center");
            break;
        case KW_CLOSE_PRE:
            tag_text("/pre");
            break;
        case KW_CLOSE_FONT:
            tag_text("/font");
            break;
        case KW_CLOSE_TABLE:
            tag_text("/table");
            break;
        case KW_TD:
        case KW_CELL:
            output.text("<td");
            if (tag->get_lower(KW_WIDTH, value)) {
                output.text(" width=");
                quoted(value);
            }
            output.text(">");
            break;
        case KW_TABLE:
            output.text("<table");
            if (tag->get_lower(KW_WIDTH, value)) {
                output.text(" width=");
                unquoted(value);
            }
            if (tag->has(KW_BORDER)) output.text(" border=\"1\"");
            output.text(">");
            break;
        case KW_P:
            paragraph(tag);
            break;
        case KW_FONT:
            output.text("<font");
            font_attributes(tag);
            output.text(">");
            break;
        case KW_LINK:
            link(tag);
            break;
        case KW_CLOSE_LINK:
            if (anchor_open) tag_text("/a");
            anchor_open = false;
            break;
        case KW_IMG:
        case KW_IMAGE:
            picture(tag);
            break;
        case KW_IMAGEMAP:
        case KW_IMAP:
            picture(tag);
            skipping = true;
            break;
        case KW_CLOSE_IMAGEMAP:
        case KW_CLOSE_IMAP:
        case KW_SPACE:
            break;
        default:
            source_tag(scanner);
            break;
        }
        delete[] value;
    }
};

// The paragraph alignment of the article tag: its scheme's, else the default scheme's.
int32_t article_alignment(Tag* tag) {
    char* name = nullptr;
    const Scheme* scheme = nullptr;
    if (tag->get_lower(KW_SCHEME, name))
        scheme = static_cast<const Scheme*>(Tree::find(the_parameters.schemes, name));
    delete[] name;
    if (!scheme) scheme = static_cast<const Scheme*>(Tree::find(the_parameters.schemes, "?default"));
    return scheme ? alignment_of(scheme->align) : ALIGN_JUSTIFY;
}

// Copies one picture member as the file name in the save folder, within the limits; used
// is what the save took so far (see File::load_within_total). A member is tried once a
// save, however often the page names it: it is copied once, counted once and said once.
void copy_picture(File* member, const char* name, const SaveLimits& limits, uint32_t& used) {
    if (member->save_number == save_number) return;
    member->save_number = save_number;
    char* data = nullptr;
    uint32_t length = 0;
    LoadResult result = member->load_within_total(limits.picture, limits.total, used, data, length);
    if (result == LOAD_TOO_LARGE) {
        if (length > limits.picture)
            report_refused(
                "Picture member '%.*s' not copied: %u bytes, more than the %u a saved picture may have",
                member->name, length, limits.picture);
        else
            report_refused("Picture member '%.*s' not copied: its %u bytes would take the save past %u",
                           member->name, length, limits.total);
        return;
    }
    if (result != LOAD_DONE) return;
    if (the_system->create_file(name, CREATE_SAVE | CREATE_TRUNCATE)) {
        // Members are far smaller than 2 GiB (MEMBER_SIZE_LIMIT).
        the_system->write_file(data, static_cast<int32_t>(length));
        the_system->close_file();
    }
    delete[] data;
}

// Copies the pictures the body met into the save folder, emptying the list; used is
// what the page took.
void copy_pictures(Article* article, const SaveLimits& limits, uint32_t used) {
    while (SavedPicture* entry = article->saved_pictures) {
        article->saved_pictures = entry->next;
        const char* name = str_basename(entry->name ? entry->name : "");
        File* member = plain_file_name(name) ? the_container.find_member(entry->name) : nullptr;
        if (member) copy_picture(member, name, limits, used);
        entry->next = nullptr;
        clear_saved_pictures(entry);
    }
}

} // namespace

void clear_saved_pictures(SavedPicture*& list) {
    while (SavedPicture* entry = list) {
        list = entry->next;
        delete[] entry->name;
        delete entry;
    }
}

void Article::write_html_body(char* text, uint32_t length) {
    MarkupScanner scanner(text, length);
    scanner.pre = true;
    scanner.keep_line_ends = true;
    BodyWriter writer{this};
    bool in_body = false;
    // A page past its limit takes nothing more: the rest of the text is not looked at.
    for (ScanItem item = scanner.next(); item != SCAN_END && !output.full; item = scanner.next()) {
        if (item != SCAN_TAG) {
            if (!writer.skipping)
                output.bytes(scanner.token_start, static_cast<uint32_t>(scanner.token_length));
            continue;
        }
        Tag* tag = scanner.parse_tag();
        if (!tag) continue;
        if (!in_body) {
            if (tag->keyword == KW_ARTICLE) {
                writer.alignment = article_alignment(tag);
                in_body = true;
            } else {
                writer.source_tag(scanner);
            }
        } else if (writer.skipping) {
            if (tag->keyword == KW_CLOSE_IMAGEMAP || tag->keyword == KW_CLOSE_IMAP) writer.skipping = false;
        } else {
            writer.tag(scanner, tag);
        }
        delete tag;
    }
    output.flush();
    delete[] text;
}

void Article::save_as_html(const SaveLimits& limits) {
    char* text = nullptr;
    uint32_t length = 0;
    if (!saveable || !file || !file->load(text, length)) {
        show_status("Article not saveable");
        return;
    }
    if (++save_number == 0) save_number = 1; // 0 is no save's
    char* name = page_name(file->name);
    uint32_t header_length = 0, footer_length = 0;
    // Every load is finished before the page file is made: the System has one current file.
    char* header = load_frame(html_header, limits.frame, header_length);
    char* footer = load_frame(html_footer, limits.frame, footer_length);

    bool saved = false;
    if (name && plain_file_name(name) && the_system->create_file(name, CREATE_SAVE | CREATE_TRUNCATE)) {
        output = Output();
        output.limit = limits.total;
        frame(header, header_length, DEFAULT_HEADER);
        output.flush();
        write_html_body(text, length);
        text = nullptr;
        frame(footer, footer_length, DEFAULT_FOOTER);
        output.flush();
        the_system->close_file();
        saved = !output.failed;
        if (output.full)
            report_refused("Article member '%.*s' not saved: its page reached %u bytes, more than the %u a "
                           "save may write",
                           file->name,
                           static_cast<uint32_t>(output.reached < UINT32_MAX ? output.reached : UINT32_MAX),
                           limits.total);
    }
    delete[] text;
    delete[] header;
    delete[] footer;

    if (saved) {
        copy_pictures(this, limits, static_cast<uint32_t>(output.written));
        char* message = str_dup("Article saved in file ");
        str_append_text(message, name);
        show_status(message);
        delete[] message;
        the_music.pending_sound = the_music.theme_sounds[SOUND_SAVE];
    } else {
        // Neither a page nor its pictures: the list is emptied without copies.
        clear_saved_pictures(saved_pictures);
        show_status("Could not save the article");
    }
    delete[] name;
}
