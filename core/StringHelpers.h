// The core's texts and the vocabularies decided by a name alone.
//
// Every text of the core lives in a string holder: a char* that owns its text, made
// with new[] and freed with delete[]; null stands for the empty text. Helpers that store
// into a holder free what it held first. Comparisons treat null and "" alike.
#pragma once

#include <cstdint>

// The kind of a file, decided by its extension (see file_type).
enum FileType : int32_t {
    FILE_OTHER = 0, // any other extension, or none
    FILE_TEXT = 1,  // ".txt": an article or the configuration
    FILE_JPEG = 2,  // ".jpg"
    FILE_BMP = 3,   // ".bmp"
    FILE_ANI = 4,   // ".ani": an animated cursor's frame list
    FILE_WAV = 5,   // ".wav": a sound effect
    FILE_TTF = 6,   // ".ttf"
    FILE_XM = 7,    // ".xm", ".it", ".s3m", ".mod": tracker modules
    FILE_IT = 8,
    FILE_S3M = 9,
    FILE_MOD = 10,
    FILE_MO3 = 11, // ".mo3": a compressed tracker module
    FILE_MP3 = 12,
    FILE_OGG = 13,
};

// A fresh new[] copy of text; null for null.
char* str_dup(const char* text);
// Stores a fresh copy of text (null for null) in holder, freeing what it held; text may
// be the holder's own.
void str_assign(char*& holder, const char* text);
// Frees target's text, moves source's text into target and leaves source null.
void str_move(char*& target, char*& source);
// The part of text after its last '\' or '/', or the whole text; points into text.
const char* str_basename(const char* text);
// create_font's character-set number by the first letter: 'o' 1, 'e' 2, 'r' 3, 't' 4,
// 'g' 5; anything else, "" and null 0.
int charset_code(const char* text);
// Lower-cases 'A'..'Z' in place (other bytes stay) and answers text.
char* str_lower(char* text);
// The FileType of a name by its extension, compared without regard to case.
FileType file_type(const char* name);

// Three-way comparison with null counted as "": 0 when both are empty, -1 when only a
// is, 1 when only b is, else the sign of the unsigned byte-order comparison.
int str_equal(const char* a, const char* b);
// str_equal with a plain text as the second operand.
int str_compare(const char* a, const char* b);
// As str_equal, with '\' counted as '/' in both texts; answers -1, 0 or 1.
int path_equal(const char* a, const char* b);

// Replaces holder by a new text of holder (null as "") followed by text; nothing when
// text is null or empty.
void str_append_text(char*& holder, const char* text);
// The same with a second holder's text.
void str_append(char*& holder, const char* other);

// The command words in byte order; a word's index is its command code.
const int COMMAND_WORD_COUNT = 29;
extern const char* const command_words[COMMAND_WORD_COUNT];
// "p0".."p31" are not in the table: they answer COMMAND_SONG_BASE plus the song number.
const int COMMAND_SONG_BASE = 29;
const int COMMAND_SONG_LAST = 31;
// Code 0 means no command (and is also the code of the word " ").
const int COMMAND_NONE = 0;

// The command code of a word, compared exactly (no case folding); 0 for none.
int command_code(const char* word);

// Reads the leading "first-last" frame range of an .ani frame line. On a range followed
// by more text, that text (without blanks around it) is moved to the front of holder's
// text; otherwise both results are 0 and holder is unchanged. last is at most 999 and
// first never exceeds last.
void parse_range(char* holder, unsigned* first, unsigned* last);
