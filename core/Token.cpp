/*
 * Implements how each token kind is sized, placed and drawn, and how search hits are added to a
 * stored line. The base Token supplies the defaults that plain kinds use, and draw_in_colour
 * resolves a colour against the palette shown before handing it to the kind's draw. Pictures are
 * laid out with their margins included; commit_position then shrinks them to the drawn picture
 * before any drawing. Search hits are chains of HighlightToken that add_highlights puts at the
 * front of a line and remove_highlights takes from there.
 */
#include "Token.h"

#include <cstring>

#include "File.h"
#include "HeldTotal.h"
#include "Image.h"
#include "LinkRecord.h"
#include "Palette.h"
#include "SearchHits.h"
#include "containr.h"

// Set by the caller while an image-map link is drawn. While its width is not 0, ImageToken::draw
// frames this rectangle instead of the whole picture.
LinkFrame link_frame;

namespace {

// A size drawn, as the pictures take it: an empty one needs no pixels at all.
uint32_t clamp_edge(int32_t edge) {
    // Negative sizes become 0, so the unsigned size handed to the pictures cannot wrap to a huge
    // value.
    return edge > 0 ? static_cast<uint32_t>(edge) : 0;
}

// A palette reference becomes its entry of the palette shown; other words stay.
uint32_t resolved(uint32_t colour) {
    return resolve_colour(&the_palette, colour);
}

// The one-pixel frame (fx, fy, fw, fh): top, bottom, left, right.
void draw_frame(int32_t fx, int32_t fy, int32_t fw, int32_t fh, uint32_t colour) {
    // The bottom and right edges sit at fh - 1 and fw - 1, inside the frame: a frame at x 10 that
    // is 5 wide has its right edge at x 14.
    the_system->h_line(fx, fy, fw, colour);
    the_system->h_line(fx, fy + fh - 1, fw, colour);
    the_system->v_line(fx, fy, fh, colour);
    the_system->v_line(fx + fw - 1, fy, fh, colour);
}

} // namespace

// --- Token: the base behaviour.

Token::~Token() {
    // This token is detached first, and each following token before it is deleted, so every
    // destructor call frees one token and the depth never grows with the chain.
    Token* rest = next;
    next = nullptr;
    while (rest != nullptr) {
        Token* following = rest->next;
        rest->next = nullptr; // detached: its destructor deletes only itself
        delete rest;
        rest = following;
    }
}

int32_t Token::fit_descent(int32_t, int32_t line_descent) {
    return line_descent;
}
void Token::attach_underline(Token*) {}
bool Token::is_link() {
    return false;
}
void Token::commit_position() {}
void Token::draw(int32_t, int32_t, uint32_t) {}
void Token::draw_for_print(int32_t, int32_t, uint32_t) {}
Token* Token::find_matches(const SkipTable&, uint32_t, uint32_t) {
    return nullptr;
}
// Kinds that add no field of their own take what a plain token takes.
uint64_t Token::held_bytes() const {
    return HeldTotal_allocated_bytes(sizeof(Token));
}

void Token::draw_in_colour(int32_t at_x, int32_t at_y, uint32_t colour) {
    // COLOUR_NONE is replaced before resolving, so a default that is a palette reference still
    // becomes its palette entry.
    if (colour == COLOUR_NONE) colour = default_colour;
    draw(at_x, at_y, resolved(colour));
}

// --- StringToken.

StringToken::StringToken(char*& holder, int32_t text_length, FontHandle state_font, int32_t state_ascent,
                         int32_t state_descent, uint32_t state_colour, int32_t spacing)
    : Token(TOKEN_STRING), text(holder), length(text_length), y_offset(spacing), font(state_font) {
    // The holder is emptied so this token is the text's only owner; the destructor frees it.
    holder = nullptr;
    ascent = state_ascent;
    descent = state_descent;
    colour = state_colour;
    default_colour = state_colour;
    width = the_system->get_text_width(text, font);
}

StringToken::~StringToken() {
    delete[] text;
}

void StringToken::draw(int32_t at_x, int32_t at_y, uint32_t colour) {
    if (colour == COLOUR_NONE) return;
    // Drawn y_offset below the token's top, where the text begins after the spacing above it.
    the_system->out_text(text, length, at_x, at_y + y_offset, colour, font);
}

void StringToken::draw_for_print(int32_t at_x, int32_t at_y, uint32_t colour) {
    draw(at_x, at_y, colour);
}

Token* StringToken::find_matches(const SkipTable& table, uint32_t hit_colour, uint32_t max_hits) {
    // Hits are placed at the text's top, y_offset down, and span ascent plus descent.
    return find_highlights(table, text, length, x, y + y_offset, ascent + descent, hit_colour, font,
                           max_hits);
}

uint64_t StringToken::held_bytes() const {
    // The text's block is at least its length and the terminator (a tab made it longer).
    return HeldTotal_allocated_bytes(sizeof(StringToken)) +
           HeldTotal_allocated_bytes(static_cast<size_t>(length > 0 ? length : 0) + 1);
}

// --- ImageToken.

ImageToken::ImageToken(const char* member_name, int32_t given_width, int32_t given_height, bool top,
                       int32_t left, int32_t right, int32_t above, int32_t below)
    : Token(TOKEN_IMAGE), top_aligned(top ? 1 : 0) {
    File* member = the_container.find_member(member_name);
    // Laid out by its size alone: its pixels are decoded when it is first drawn, and only
    // the pictures drawn take room in the pictures' total.
    image = member != nullptr ? member->picture_for_page(head_deferred) : nullptr;
    // The member is kept only while the picture's head is unread, so a later layout can read it
    // from there.
    if (head_deferred) this->member = member;
    // Without a picture every size stays 0 and draw does nothing.
    if (image == nullptr) return;
    // A given size of 0 takes the picture's own. Given only a width of 100 on a 50x40 picture, the
    // token is drawn 100x40, stretched, because scaled is set when either size is given.
    drawn_width = given_width != 0 ? given_width : static_cast<int32_t>(image->width);
    drawn_height = given_height != 0 ? given_height : static_cast<int32_t>(image->height);
    scaled = (given_width != 0 || given_height != 0) ? 1 : 0;
    // During layout, width and full height include the margins so the line makes room for them;
    // commit_position takes them out again.
    width = left + drawn_width + right;
    full_height = above + drawn_height + below;
    // A picture that is not top aligned sits on the baseline, with all of it above.
    if (!top_aligned) ascent = full_height;
    left_margin = left;
    top_margin = above;
}

ImageToken::~ImageToken() {
    Image::release(image);
}

int32_t ImageToken::fit_descent(int32_t line_ascent, int32_t line_descent) {
    // Example: a top-aligned picture 50 high in a line of ascent 12 and descent 4 takes ascent 12
    // and descent 38, and 38 becomes the line's descent.
    if (!top_aligned) return line_descent;
    ascent = line_ascent;
    descent = full_height > line_ascent ? full_height - line_ascent : 0;
    return descent > line_descent ? descent : line_descent;
}

void ImageToken::commit_position() {
    // Example: with left margin 5, top margin 3 and a 40x30 picture, the corner moves by (5, 3)
    // and the token becomes 40 wide, ascent 30, descent 0, so drawing and framing cover the
    // picture only.
    x += left_margin;
    y += top_margin;
    if (image != nullptr) {
        width = drawn_width;
        ascent = drawn_height;
    } else {
        width = 0;
        ascent = 0;
    }
    descent = 0;
}

void ImageToken::draw(int32_t at_x, int32_t at_y, uint32_t colour) {
    if (image == nullptr) return;
    // Without room for its pixels the picture leaves its place empty; its frame still shows.
    ImageHandle pixels = scaled ? image->drawn_at(clamp_edge(width), clamp_edge(ascent)) : image->drawn();
    if (pixels != nullptr && scaled)
        the_system->strech(pixels, at_x, at_y, width, ascent);
    else if (pixels != nullptr)
        the_system->blt(pixels, at_x, at_y, 0, 0, static_cast<int>(image->width),
                        static_cast<int>(image->height));
    // COLOUR_NONE means no frame is drawn.
    if (colour == COLOUR_NONE) return;
    if (link_frame.width == 0)
        draw_frame(at_x, at_y, width, ascent + descent, colour);
    else
        draw_frame(at_x + link_frame.x, at_y + link_frame.y, link_frame.width, link_frame.height, colour);
}

void ImageToken::draw_for_print(int32_t at_x, int32_t at_y, uint32_t) {
    // Printing always stretches to the drawn size, scaled or not, and draws no frame.
    ImageHandle pixels = image != nullptr ? image->drawn_at(clamp_edge(width), clamp_edge(ascent)) : nullptr;
    if (pixels != nullptr) the_system->strech(pixels, at_x, at_y, width, ascent);
}

// The picture is the pictures' own: its pixels are held within their total.
uint64_t ImageToken::held_bytes() const {
    return HeldTotal_allocated_bytes(sizeof(ImageToken));
}

// --- Rules and underlines.

void HorizLineToken::draw(int32_t at_x, int32_t at_y, uint32_t colour) {
    // COLOUR_NONE draws nothing, as for text.
    if (colour != COLOUR_NONE) the_system->h_line(at_x, at_y, width, colour);
}

void HorizLineToken::draw_for_print(int32_t at_x, int32_t at_y, uint32_t colour) {
    draw(at_x, at_y, colour);
}

void UnderlineToken::draw_in_colour(int32_t at_x, int32_t at_y, uint32_t colour) {
    // COLOUR_NONE falls back to the run's colour, the colour of the underlined text, not to the
    // token's default.
    if (colour == COLOUR_NONE) colour = run_colour;
    draw(at_x, at_y, resolved(colour));
}

void UnderlineToken::draw_for_print(int32_t at_x, int32_t at_y, uint32_t colour) {
    // Printed only when a colour is given and the run colour equals the colour the underline was
    // laid out in.
    if (run_colour == this->colour && colour != COLOUR_NONE) the_system->h_line(at_x, at_y, width, colour);
}

uint64_t UnderlineToken::held_bytes() const {
    return HeldTotal_allocated_bytes(sizeof(UnderlineToken));
}

void VertLineToken::draw(int32_t at_x, int32_t at_y, uint32_t colour) {
    if (colour != COLOUR_NONE) the_system->v_line(at_x, at_y, ascent, colour);
}

void VertLineToken::draw_for_print(int32_t at_x, int32_t at_y, uint32_t colour) {
    draw(at_x, at_y, colour);
}

// --- Underline runs.

void SUToken::attach_underline(Token* underline) {
    // Without a link record, the underline is not added to any link.
    if (link != nullptr) link->add_token(underline);
}

bool SUToken::is_link() {
    return link_flag != 0;
}

uint64_t SUToken::held_bytes() const {
    return HeldTotal_allocated_bytes(sizeof(SUToken));
}

// --- Search hits.

HighlightToken::HighlightToken(int32_t left, int32_t top, int32_t hit_width, int32_t height,
                               uint32_t hit_colour)
    : Token(TOKEN_HIGHLIGHT) {
    x = left;
    y = top;
    width = hit_width;
    ascent = height;
    colour = hit_colour;
    default_colour = hit_colour;
}

void HighlightToken::draw(int32_t at_x, int32_t at_y, uint32_t colour) {
    // Filled even for COLOUR_NONE; the caller chooses the colour.
    the_system->fill_rect(at_x, at_y, width, ascent, colour);
}

void add_highlights(Token* first, ArticleLine* line, const SkipTable& table, uint32_t colour,
                    uint32_t* hits_left) {
    Token* hits = nullptr;
    // tail always points at the next field where the next chain of hits goes, so the hits keep
    // token order.
    Token** tail = &hits;
    for (Token* token = first; token != nullptr; token = token->next) {
        // Stops once the allowance is spent, and each token is asked for no more than what is
        // left. Example: with 3 left, a token with 2 hits leaves 1, and the next token is asked
        // for 1.
        if (hits_left && *hits_left == 0) break;
        *tail = token->find_matches(table, colour, hits_left ? *hits_left : UINT32_MAX);
        // Walking to the end of the chain just returned counts its hits one by one and leaves tail
        // on the last hit's next.
        while (*tail != nullptr) {
            tail = &(*tail)->next;
            if (hits_left) --*hits_left;
        }
    }
    // When nothing is found, the line is left untouched.
    if (hits == nullptr) return;
    *tail = line->tokens;
    // The line's old tokens follow the last hit, so every hit sits in front of them.
    line->tokens = hits;
}

void remove_highlights(ArticleLine* line) {
    // Each hit is detached before delete, because deleting a token deletes the rest of its chain.
    // The loop ends at the first token of another kind.
    while (line->tokens != nullptr && line->tokens->kind == TOKEN_HIGHLIGHT) {
        Token* hit = line->tokens;
        line->tokens = hit->next;
        hit->next = nullptr;
        delete hit;
    }
}
