// File: one member of the magazine. A member of the data file, a sound or music file
// lying loose in the working folder, the "?edit.txt" placeholder, or the article given
// on the command line (the container makes them all). It knows where its bytes are and
// keeps what was made from them (picture, laid-out article or sound), so each is made once.
//
// Also here: the walks over the member tree that install the magazine's fonts and index
// its articles. Main thread only; loads must not nest, because each one opens, uses and
// closes the System's one current file.
#pragma once

#include "Formatter.h"
#include "StringHelpers.h"
#include "System.h"
#include "Tree.h"

#include <cstdint>

class Image;
class Article;
struct FrameList;
struct SearchIndex;

// The largest member that loads: a magazine member is a picture, a text or a sound of a
// few megabytes; a larger size can only come from a damaged or hostile header.
constexpr uint32_t MEMBER_SIZE_LIMIT = 256u << 20;
// Tighter caps by what a member is used for. A RAR member of zeros packs a thousandfold,
// so without them a data file of a few hundred kilobytes fills the temporary folder with
// fonts, the memory with sounds or a layout, at every start. No real magazine comes near.
constexpr uint32_t FONT_SIZE_LIMIT = 64u << 20;         // one font; large CJK collections stay below
constexpr uint32_t FONTS_TOTAL_LIMIT = 256u << 20;      // the fonts unpacked at one start, together
constexpr uint32_t SOUND_EFFECT_SIZE_LIMIT = 16u << 20; // one effect; a minute of CD stereo is 10 MiB
// One article's text, held whole while it is laid out or indexed; its layout is bounded
// on its own (ARTICLE_LAYOUT_LIMIT).
constexpr uint32_t ARTICLE_SIZE_LIMIT = 8u << 20;
// The configuration's text: reading it takes about four bytes a byte (font styles, themes),
// and real ones have tens of kilobytes.
constexpr uint32_t CONFIG_SIZE_LIMIT = 4u << 20;
// A picture member (JPEG or BMP): the largest picture the reader shows has
// MAX_PICTURE_PIXELS pixels; as a BMP (24 bits at most) that is 48 MiB of rows, and four
// bytes a pixel is more than a JPEG of it takes at its best quality. The allowance is for
// what goes with the pixels: one JPEG marker segment (such as EXIF data) holds up to 64 KiB,
// a BMP's headers and palette about 1 KiB. A larger member would be unpacked whole only to
// be refused by its decoder.
constexpr uint32_t PICTURE_SIZE_LIMIT = (64u << 20) + (64u << 10);
// A picture's ".msk" member: one bit a pixel, so 2 MiB of rows for the largest picture,
// with room for its headers.
constexpr uint32_t MASK_SIZE_LIMIT = 4u << 20;
// The fonts one start installs, by count: each is a file written into the temporary folder
// and made known to the front end, and a data file of one-byte fonts holds hundreds of
// thousands. A magazine has a handful.
constexpr uint32_t FONTS_COUNT_LIMIT = 256;
// The text one search index reads, all its articles together: scanning it takes a second or
// two for 64 MiB, and a magazine of 8,000 articles of 5 KB has 40 MB. Without it, 700
// articles of 8 MiB of one letter (3 MB packed) kept the first search busy for a minute.
constexpr uint32_t INDEX_TEXT_LIMIT = 64u << 20;
// An animation's frame list: every line becomes a frame held for the run. Real lists
// have a few lines; this holds thousands.
constexpr uint32_t ANI_LIST_SIZE_LIMIT = 64u << 10;

// The answers of File::load_within.
enum LoadResult {
    LOAD_DONE,
    LOAD_FAILED,
    LOAD_TOO_LARGE,
    LOAD_REFUSED, // its HeadCheck refused it from its first bytes: the rest was not read
};

// What a look at a member's first bytes decides.
enum HeadVerdict { HEAD_MORE, HEAD_TAKE, HEAD_REFUSE };

// A check of a member's first bytes (its kind, its size, the room it needs), made before
// the member is read or unpacked whole, so that one its use would refuse costs no more
// than its head: unpacking 64 MiB of packed zeros takes half a second.
class HeadCheck {
public:
    // Looks at the first size bytes of a member listed at length bytes. HEAD_MORE asks for
    // more of them; once size reaches length or bound() the answer must be another.
    virtual HeadVerdict look(const uint8_t* head, uint32_t size, uint32_t length) = 0;
    // The most bytes look needs to decide.
    virtual uint32_t bound() const = 0;
    // A check that walks its member takes the member's bytes through walk, in pieces, in
    // place of look and its prefix: it keeps what it needs of them, so a decision that lies
    // far into the member costs the bytes walked to it and no memory.
    virtual bool walks() const { return false; }
    // The member's next size bytes (from its first, in order, each once, no more than
    // length in all). Once the check took the member it is given the bytes that follow too,
    // while its end is not known.
    virtual HeadVerdict walk(const uint8_t* bytes, uint32_t size, uint32_t length) {
        (void)bytes, (void)size, (void)length;
        return HEAD_REFUSE;
    }
    // Where the use of the member stops reading it, once the walk found it (0 until then):
    // the bytes behind are not read or unpacked, and the member loads as its bytes up to it.
    virtual uint32_t end() const { return 0; }
    // Asked between the pieces of a walking check's unpacking or read (of a stored member or
    // a file on disk): true stops it there, and the load fails without blaming the member's
    // bytes (they are read again when asked).
    virtual bool stop_now() { return false; }

protected:
    ~HeadCheck() = default;
};

class File : public Tree {
public:
    int32_t data_offset = 0;     // position of the member's data in the data file
    uint32_t packed_size = 0;    // PACK_SIZE; 0: read from disk by name
    uint32_t unpacked_size = 0;  // UNP_SIZE, the length of the data
    uint32_t unpack_version = 0; // UNP_VER, the decoding method
    uint32_t crc = 0;            // FILE_CRC, of the unpacked data
    FileType type = FILE_OTHER;
    bool stored = false;    // kept without packing (METHOD '0')
    bool visited = false;   // the article was shown
    bool cached = false;    // the object of its type (picture, article or sound) is held
    int32_t hot_spot_x = 0; // cursor hot spot of a picture used as cursor
    int32_t hot_spot_y = 0;
    Image* picture = nullptr; // types 2, 3 and 4; shared by reference count
    // The member's bytes made no picture: it is not tried again, since a page or a frame
    // list may name it many thousand times. A frame list whose lines gave no frame, or that
    // was refused for the frame lines of the run, is refused so too.
    bool picture_refused = false;
    // An ".ani" member's list as read, once a run; owned.
    FrameList* frame_list = nullptr;
    // Its picture was not drawn for want of room in the decoded pictures' total, and one
    // line said so: said once a run.
    bool over_total_reported = false;
    // Its picture, past the pixel caps at its size, was drawn too large to be decoded, and
    // one line said so: said once a run.
    bool past_caps_reported = false;
    // Its picture's data did not decode, and one line said so: said once a run.
    bool broken_reported = false;
    // Too large for its use (a sound effect or an article): reported once, then refused
    // without a word, since a theme asks for its sounds at every page.
    bool size_refused = false;
    // Its layout reached what one article may hold and the rest of its text was left
    // out: reported once, however often it is laid out again.
    bool layout_cut = false;
    // The member's bytes in the data file failed their check (its CRC, a decoding that
    // stops on them, or a listing that puts them past the file's end): they cannot change
    // during a run, so they are not unpacked again, however often a page or a theme names
    // them. A load that failed for want of memory, or on a read or seek inside the file, is
    // no fault of the bytes and is tried again when asked. A file on disk is read anew:
    // the placeholder may be written while the reader runs.
    bool load_failed = false;
    // The number of the save that last copied it or said why not: one line a
    // save, however many times its page names it.
    uint32_t save_number = 0;
    Article* article = nullptr;   // type 1; owned
    SampleHandle sound = nullptr; // type 5; owned
    // The System gave no sound for the member's bytes (effects off, a conversion it cannot
    // make, or the effects it holds at their total): its answer stands for the run, so the
    // member is not read again each time a theme or a link asks for it.
    bool sound_refused = false;
    // The System did not play the member's bytes as a song (a module it cannot read or
    // will not take, a song past its caps, music off): they do not change during a run,
    // so they are not unpacked and handed over again by the next key that asks for it.
    bool song_refused = false;
    // The article given on the command line: its name is the user's own path and opens
    // as given. Every other name read from disk comes from the magazine and must stay
    // inside the working and temporary folders.
    bool user_article = false;

    // Takes over name (a new[] text); everything else starts empty.
    File(char* name, FileType type);
    // Destroys the cached article or unloads the cached sound, and frees the frame list; a
    // cached picture is left to its references.
    ~File() override;

    // The member's data in a new[] buffer of length + 2 bytes, which the caller frees.
    // False (no buffer) when it cannot be read, is empty on disk, is larger than
    // MEMBER_SIZE_LIMIT, or fails its CRC (see load_failed).
    bool load(char*& buffer, uint32_t& length);
    // The same with limit in place of MEMBER_SIZE_LIMIT (a larger limit counts as that).
    // The size is checked as listed (UNP_SIZE, or the loose file's size) before any
    // memory is taken: LOAD_TOO_LARGE then. With a check, the member's first bytes are
    // read (unpacked as far as the check needs) and looked at first: LOAD_REFUSED when it
    // refuses them. length is the listed size whenever it was known, even on failure, and 0
    // otherwise; the buffer is set only with LOAD_DONE. A walking check that found where the
    // member's use ends has it read (and unpacked) only so far, and length is that then.
    LoadResult load_within(uint32_t limit, char*& buffer, uint32_t& length, HeadCheck* check = nullptr);
    // The same within limit and what is left of total once used is taken (used <= total).
    // used grows by the listed size whenever the member was tried, loaded or not, so that
    // members failing their unpacking cannot make the caller unpack without end either;
    // with LOAD_TOO_LARGE it is unchanged, and length > limit tells which bound refused.
    LoadResult load_within_total(uint32_t limit, uint32_t total, uint32_t& used, char*& buffer,
                                 uint32_t& length);
    // The picture of a JPEG, BMP or ANI member with one more reference for the caller
    // (given back with Image::release); null for other types or a picture that fails.
    // Without decode_now a picture not made yet is read only as far as its size, and
    // decoded when first drawn (see Image::drawn); a frame list's frames always are.
    Image* get_image(bool decode_now = true);
    // The same without decode_now, asked for its size alone (a frame list made): pixels it
    // holds do not join the screen shown by this, only by being drawn, or a picture named
    // far down an article would keep the screen's own out.
    Image* picture_for_size();
    // The same for a page laid out: its head is read within the slice running, and one not
    // read yet is not read once the slice is over (null, deferred set): the page is laid
    // out again in a later slice (see MemberHead.h).
    Image* picture_for_page(bool& deferred);
    // The sound of a WAV member, cached; the File keeps the only reference. Null for other
    // types, when it does not load, or when the System gives none (not asked again).
    SampleHandle get_sound();
    // Plays a WAV or music member as the current song; false for other types, when it
    // does not load, or when the System refuses it (a member refused once is not read
    // again; a file on disk is handed over anew).
    bool play_song(bool loop);
    // The laid-out article of a text member, cached and owned by the File; null otherwise.
    // Its layout holds at most layout_limit bytes (tests lower it): the text past that is
    // left out, with one line the first time.
    Article* get_article(uint64_t layout_limit = ARTICLE_LAYOUT_LIMIT);
    // The parts of get_article, for a layout made in steps: the article's text (new[], the
    // caller's; false, with a line, above ARTICLE_SIZE_LIMIT or when it does not load),
    // and the line for a layout the formatter cut, said the first time.
    bool load_article(char*& text, uint32_t& length);
    void report_layout_cut(const ArticleFormatter& formatter);

private:
    LoadResult load_packed(uint32_t limit, char*& buffer, uint32_t& length, HeadCheck* check);
    LoadResult load_from_disk(uint32_t limit, char*& buffer, uint32_t& length, HeadCheck* check);
    // Whether the name may be opened from disk (see user_article).
    bool disk_name_allowed() const;
    void release_article();
    // get_image without a mark on the screen shown; with in_slice, a head not read yet is
    // read within the slice running (deferred set when it is over).
    Image* take_picture(bool decode_now, bool in_slice = false, bool* deferred = nullptr);
};

// The picture of the member of that name with one reference for the caller, or null when
// the member is missing or its picture fails. One not made yet is read for its size and
// decoded when first drawn (File::get_image without decode_now).
Image* member_picture(const char* name);
// The sound of the member of that name, or null (missing, not a sound, or sound effects off).
SampleHandle member_sound(const char* name);
// The data of a JPEG or BMP member as File::load gives it up to where its decoder stops
// reading it (PictureHeadCheck), refused with a report (the first time) above
// PICTURE_SIZE_LIMIT, and by the check when one is given.
bool load_picture_data(File* file, char*& data, uint32_t& length, HeadCheck* check = nullptr);
// The same for a ".msk" member, above MASK_SIZE_LIMIT.
bool load_mask_data(File* file, char*& data, uint32_t& length, HeadCheck* check = nullptr);
// The configuration member's text as File::load gives it, refused with a report (the first
// time) above CONFIG_SIZE_LIMIT.
bool load_configuration_text(File* file, char*& text, uint32_t& length);

// Gives the user one line on a member refused for its size. The format takes the
// member's name (as "%.*s"), then its size and the limit (as "%u").
void report_refused(const char* format, const char* name, uint32_t size, uint32_t limit);

// Writes every font member anew into the temporary folder under its base name and makes
// it known to the System. Walks node, left subtree, right subtree; a font that does not
// load or write is skipped. A font larger than font_limit is skipped with a report, and
// so is every font that would take the sizes of the fonts tried so far (loaded or not)
// past total_limit, and every font after the first count_limit tried (one report for
// them all). Tests lower the limits.
void install_fonts(File* root, uint32_t font_limit = FONT_SIZE_LIMIT,
                   uint32_t total_limit = FONTS_TOTAL_LIMIT, uint32_t count_limit = FONTS_COUNT_LIMIT);

// The number of articles (text members but "config.txt", the placeholder and the
// command-line article included): every text the indexing walk can add.
uint32_t count_articles(File* root);
// Adds every article to the index in name order, calling System::build_search_index with
// progress after each, loaded or not; false when the front end stopped it. Once the index
// is full the articles left are not loaded, and one line reports where it filled up. So
// too once the next article's text would take the texts read past text_limit (each
// article tried counts with its listed size, loaded or not; see load_within_total): that
// article and the ones after it are not loaded. Tests lower the limit.
bool index_articles(File* root, SearchIndex* index, int& progress, uint32_t text_limit = INDEX_TEXT_LIMIT);
