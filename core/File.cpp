#include "File.h"

#include "Ani.h"
#include "Article.h"
#include "Bmp.h"
#include "Formatter.h"
#include "Jpeg.h"
#include "MemberHead.h"
#include "SearchIndex.h"
#include "TextFile.h"
#include "Wav.h"
#include "containr.h"
#include "containr_unrar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

bool song_type(FileType type) {
    return type == FILE_WAV || (type >= FILE_XM && type <= FILE_OGG);
}

// Loads a member within the cap of its use. One too large is reported (the format as for
// report_refused) the first time and then refused without a word: a theme asks for its
// sounds at every page.
LoadResult load_capped(File* file, uint32_t limit, const char* format, char*& buffer, uint32_t& length,
                       HeadCheck* check = nullptr) {
    if (file->size_refused) return LOAD_TOO_LARGE;
    LoadResult result = file->load_within(limit, buffer, length, check);
    if (result == LOAD_TOO_LARGE) {
        report_refused(format, file->name, length, limit);
        file->size_refused = true;
    }
    return result;
}

// The first read of a member's head from a stored member or a file on disk: every header
// the checks read lies within it.
constexpr uint32_t HEAD_FIRST_READ = 4096;
// The reads of a walk over a stored member or a file on disk: a walk far into the member
// keeps no more than one of them.
constexpr uint32_t WALK_READ = 64u << 10;
// The reads of a walked member once taken, while its end is not known: it is read at
// most this far past it.
constexpr uint32_t TAKEN_READ = 1u << 20;

// Reads the member's bytes in order from where its reads stand, or goes back to its first.
struct MemberReader {
    bool (*read)(char* bytes, uint32_t size);
    bool (*seek)(int32_t position);
    int32_t start; // where the member's bytes start in the file
};

bool read_from_container(char* bytes, uint32_t size) {
    return the_container.read(bytes, size);
}

bool seek_in_container(int32_t position) {
    return the_container.seek(position);
}

bool read_from_system(char* bytes, uint32_t size) {
    return the_system->read_file(bytes, static_cast<int32_t>(size));
}

bool seek_in_system(int32_t position) {
    return the_system->seek_file(position);
}

// What reading a member's bytes came to. Only READ_DAMAGED holds against the bytes.
enum ReadOutcome {
    READ_DONE,
    READ_REFUSED,  // by the check, from the member's first bytes
    READ_DAMAGED,  // the bytes do not decode, or not to their size or CRC
    READ_NOT_DONE, // a read came short or memory ran out
};

LoadResult load_result(ReadOutcome outcome) {
    return outcome == READ_DONE ? LOAD_DONE : outcome == READ_REFUSED ? LOAD_REFUSED : LOAD_FAILED;
}

// The member's bytes up to where its use stops, once a walking check took it: its end,
// or the whole member when the walk found none.
uint32_t taken_length(const HeadCheck& check, uint32_t size) {
    const uint32_t end = check.end();
    return end > 0 && end < size ? end : size;
}

// Walks the part of a piece at offset..offset + size of the member that the check has not
// walked yet (walked bytes), and counts it walked.
HeadVerdict walk_on(HeadCheck& check, const uint8_t* piece, uint64_t offset, uint32_t size, uint64_t& walked,
                    uint32_t length) {
    const uint64_t piece_end = std::min<uint64_t>(offset + size, length);
    if (piece_end <= walked || walked < offset) return HEAD_MORE;
    const HeadVerdict verdict =
        check.walk(piece + (walked - offset), static_cast<uint32_t>(piece_end - walked), length);
    walked = piece_end;
    return verdict;
}

// Reads a walked member of size bytes into a new[] buffer of size + 2 bytes: its head in
// small reads that are walked and not kept, and once the check took it, from its start up
// to its end. *loaded is how many bytes the buffer holds. Between two reads it stops when
// the check asks (HeadCheck::stop_now), as an unpacking does, and reads nothing more.
ReadOutcome read_walked(uint32_t size, HeadCheck& check, const MemberReader& reader, char*& data,
                        uint32_t* loaded) {
    uint64_t walked = 0;
    uint32_t pieces = 0;
    HeadVerdict verdict = HEAD_MORE;
    char* piece = new (std::nothrow) char[size > 0 ? std::min(size, WALK_READ) : 1];
    if (!piece) return READ_NOT_DONE;
    while (verdict == HEAD_MORE && walked < size) {
        const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(WALK_READ, size - walked));
        if ((pieces > 0 && check.stop_now()) || !reader.read(piece, part)) {
            delete[] piece;
            return READ_NOT_DONE;
        }
        ++pieces;
        verdict = walk_on(check, reinterpret_cast<uint8_t*>(piece), walked, part, walked, size);
    }
    if (verdict == HEAD_TAKE) data = new (std::nothrow) char[static_cast<size_t>(size) + 2];
    // Decided within the first read, the member goes on from there; else from its start.
    uint32_t got = 0;
    if (data && pieces == 1) {
        got = static_cast<uint32_t>(std::min<uint64_t>(walked, taken_length(check, size)));
        std::memcpy(data, piece, got);
    }
    delete[] piece;
    if (verdict != HEAD_TAKE) return READ_REFUSED;
    if (!data) return READ_NOT_DONE;
    bool read = pieces == 1 || reader.seek(reader.start);
    while (read && got < taken_length(check, size)) {
        const uint32_t part = std::min(TAKEN_READ, taken_length(check, size) - got);
        read = !check.stop_now() && reader.read(data + got, part);
        if (read) walk_on(check, reinterpret_cast<uint8_t*>(data + got), got, part, walked, size);
        got += part;
    }
    if (!read) {
        delete[] data;
        data = nullptr;
        return READ_NOT_DONE;
    }
    *loaded = taken_length(check, size);
    return READ_DONE;
}

// Reads a member of size bytes whole into a new[] buffer of size + 2 bytes, through
// reader; with a check, its head first, and nothing more when the check refuses it (a
// walking check: up to its end). *loaded is how many bytes the buffer holds.
ReadOutcome read_checked(uint32_t size, HeadCheck* check, const MemberReader& reader, char*& data,
                         uint32_t* loaded) {
    if (check && check->walks()) return read_walked(size, *check, reader, data, loaded);
    *loaded = size;
    uint32_t got = 0;
    char* head = nullptr;
    if (check) {
        const uint32_t bound = std::min(size, check->bound());
        head = new (std::nothrow) char[bound > 0 ? bound : 1];
        if (!head) return READ_NOT_DONE;
        HeadVerdict verdict = HEAD_MORE;
        for (uint32_t step = std::min(bound, HEAD_FIRST_READ); verdict == HEAD_MORE; step = bound) {
            if (!reader.read(head + got, step - got)) {
                delete[] head;
                return READ_NOT_DONE;
            }
            got = step;
            verdict = check->look(reinterpret_cast<const uint8_t*>(head), got, size);
            if (got == bound) break;
        }
        if (verdict != HEAD_TAKE) {
            delete[] head;
            return READ_REFUSED;
        }
    }
    // +2 is done in size_t: a size + 2 must not wrap.
    data = new (std::nothrow) char[static_cast<size_t>(size) + 2];
    if (data && got > 0) std::memcpy(data, head, got);
    delete[] head;
    if (!data) return READ_NOT_DONE;
    if (!reader.read(data + got, size - got)) {
        delete[] data;
        data = nullptr;
        return READ_NOT_DONE;
    }
    return READ_DONE;
}

// A HeadCheck watching a member's output while it unpacks, until it decides. A look at
// the head (not whole) stops the decoder then, and once the check has seen the first
// `exact` bytes, all that a look's small window decodes exactly: each piece past them
// would cost a window of decoding.
class HeadWatch : public UnpackWatch {
public:
    HeadWatch(HeadCheck& check, uint32_t length, uint32_t exact, bool whole)
        : check_(check), length_(length), exact_(exact), whole_(whole) {}

    bool grown(const uint8_t* output, uint32_t kept, const uint8_t*, uint32_t) override {
        if (verdict == HEAD_MORE) verdict = check_.look(output, std::min(kept, exact_), length_);
        if (whole_) return verdict != HEAD_REFUSE;
        return verdict == HEAD_MORE && kept < exact_;
    }

    HeadVerdict verdict = HEAD_MORE;

private:
    HeadCheck& check_;
    const uint32_t length_;
    const uint32_t exact_;
    const bool whole_;
};

// A walking check given a member's output piece by piece while it unpacks: the pieces
// within the first `exact` bytes (all of them when exact is the member's length), each
// byte once however often the member is unpacked. It stops the unpacking once the check
// refused the member, or took it and its end is written; with `head`, as soon as the check
// decided; and past `exact`.
class WalkWatch : public UnpackWatch {
public:
    WalkWatch(HeadCheck& check, uint32_t length, uint32_t exact, bool head, HeadVerdict verdict,
              uint64_t& walked)
        : verdict(verdict), check_(check), length_(length), exact_(exact), head_(head), walked_(walked) {}

    bool grown(const uint8_t*, uint32_t, const uint8_t* piece, uint32_t size) override {
        if (check_.stop_now()) {
            stopped = true;
            return false;
        }
        const uint64_t offset = written;
        written += size;
        if (offset < exact_) {
            const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(size, exact_ - offset));
            const HeadVerdict verdict = walk_on(check_, piece, offset, part, walked_, length_);
            if (verdict != HEAD_MORE) this->verdict = verdict;
        }
        if (verdict == HEAD_REFUSE || (head_ && verdict == HEAD_TAKE)) return false;
        if (verdict == HEAD_TAKE && check_.end() > 0 && written >= check_.end()) return false;
        // Over the whole member the decoder ends by itself, its output whole.
        return exact_ == length_ || written < exact_;
    }

    HeadVerdict verdict;
    uint64_t written = 0;
    bool stopped = false; // the check asked to stop (HeadCheck::stop_now)

private:
    HeadCheck& check_;
    const uint32_t length_;
    const uint32_t exact_;
    const bool head_;
    uint64_t& walked_;
};

// The smallest exact window at least size bytes large, within the decoder's.
size_t window_for(uint64_t size) {
    size_t window = UNRAR_EXACT_WINDOW;
    while (window < size && window < UNRAR_LARGEST_WINDOW)
        window *= 2;
    return window;
}

// Unpacks a packed member for a walking check into a new[] buffer of its size + 2 bytes,
// the data file open. A window decodes the member's first `window` bytes exactly whatever
// window it was packed with (UNRAR_EXACT_WINDOW), and writes its first piece once they are
// decoded: the walk goes through windows twice as large each time from the smallest exact
// one, so that what is unpacked stays within twice the bytes up to the head or the end it
// looks for. Most heads are decided in the first window, and a small picture ends there:
// its output is kept, in the member's buffer once the check took the member. *loaded is
// how many bytes the buffer holds: up to the end, once found, and the bytes behind are not
// unpacked, nor their CRC checked.
ReadOutcome unpack_walked(File& file, HeadCheck& check, char*& data, uint32_t* loaded) {
    const uint32_t size = file.unpacked_size;
    uint64_t walked = 0;
    HeadVerdict verdict = HEAD_MORE;
    bool keep = false; // the next pass keeps its output in the member's buffer
    // The first pass's output while the check has not taken the member.
    std::unique_ptr<uint8_t[]> first;
    auto fail = [&data](ReadOutcome outcome) {
        delete[] data;
        data = nullptr;
        return outcome;
    };
    for (size_t window = UNRAR_EXACT_WINDOW;;) {
        const uint32_t reach =
            window >= UNRAR_LARGEST_WINDOW ? size : static_cast<uint32_t>(std::min<size_t>(window, size));
        if ((verdict == HEAD_TAKE || keep) && data == nullptr) {
            data = new (std::nothrow) char[static_cast<size_t>(size) + 2];
            if (!data) return READ_NOT_DONE;
        }
        // Where this pass keeps its output, capacity bytes of it.
        uint8_t* output = reinterpret_cast<uint8_t*>(data);
        uint32_t capacity = reach;
        if (!data && window == UNRAR_EXACT_WINDOW) {
            first.reset(new (std::nothrow) uint8_t[reach > 0 ? reach : 1]);
            if (!first) return READ_NOT_DONE;
            output = first.get();
        } else if (!data) {
            capacity = 0;
        }
        WalkWatch watch(check, size, reach, false, verdict, walked);
        uint32_t kept = 0;
        const UnpackResult looked = the_container.seek(file.data_offset)
                                        ? the_container.unpack_head(output, capacity, file.packed_size, size,
                                                                    file.unpack_version, window, watch, &kept)
                                        : UNPACK_NOT_DONE;
        verdict = watch.verdict;
        if (watch.stopped) return fail(READ_NOT_DONE);
        if (looked == UNPACK_DAMAGED) return fail(READ_DAMAGED);
        if (looked == UNPACK_NOT_DONE) return fail(READ_NOT_DONE);
        if (verdict == HEAD_REFUSE) return fail(READ_REFUSED);
        const bool ended = looked == UNPACK_DONE && watch.written <= kept;
        if (ended || (verdict == HEAD_TAKE && check.end() > 0 && check.end() <= kept)) {
            // The member's bytes up to what its use reads are in output.
            if (data == nullptr) {
                data = new (std::nothrow) char[static_cast<size_t>(size) + 2];
                if (!data) return READ_NOT_DONE;
                std::memcpy(data, output, kept);
            }
            if (ended) {
                // The decoder ended: what it wrote, then zeros, is the whole member, as the
                // whole unpacking leaves it, its CRC checked.
                std::memset(data + kept, 0, size - kept);
                if (unrar_crc32(data, size) != file.crc) return fail(READ_DAMAGED);
                if (verdict == HEAD_MORE)
                    verdict = walk_on(check, reinterpret_cast<uint8_t*>(data), 0, size, walked, size);
                if (verdict != HEAD_TAKE) return fail(READ_REFUSED);
            } else if (check.end() == size && unrar_crc32(data, size) != file.crc) {
                // All its bytes in hand: their CRC is checked as a whole unpacking checks it.
                return fail(READ_DAMAGED);
            }
            *loaded = taken_length(check, size);
            return READ_DONE;
        }
        // All walked and undecided: no check leaves it so.
        if (verdict == HEAD_MORE && walked >= size) return fail(READ_REFUSED);
        // The decoder ended where no output was kept: once more, kept whole.
        if (looked == UNPACK_DONE) keep = true;
        // A member taken whose end is known is unpacked at once in a window that holds it.
        const size_t next = verdict == HEAD_TAKE && check.end() > 0 ? window_for(check.end()) : window * 2;
        window = std::min(std::max(next, window), UNRAR_LARGEST_WINDOW);
    }
}

// Unpacks a packed member whole into a new[] buffer of its size + 2 bytes, the data file
// open and positioned at its data. With a check, its head is looked at first, in the
// smallest exact window (the decoder writes a piece whenever its window fills), all that
// the checks of a prefix need. A member that is refused costs that much, however large it is;
// one that is taken is unpacked whole. A check the look left undecided goes on over the
// whole unpacking. A walking check is given the member as unpack_walked says. *loaded is
// how many bytes the buffer holds.
ReadOutcome unpack_checked(File& file, HeadCheck* check, char*& data, uint32_t* loaded) {
    if (check && check->walks()) return unpack_walked(file, *check, data, loaded);
    HeadVerdict verdict = check ? HEAD_MORE : HEAD_TAKE;
    const uint32_t size = file.unpacked_size;
    *loaded = size;
    uint8_t* head = nullptr; // what the look kept
    uint32_t kept = 0;
    UnpackResult looked = UNPACK_STOPPED;
    if (check && UNRAR_EXACT_WINDOW < size) {
        const uint32_t capacity = static_cast<uint32_t>(std::min<size_t>(UNRAR_EXACT_WINDOW, check->bound()));
        head = new (std::nothrow) uint8_t[capacity > 0 ? capacity : 1];
        if (!head) return READ_NOT_DONE;
        HeadWatch watch(*check, size, capacity, false);
        looked = the_container.unpack_head(head, capacity, file.packed_size, size, file.unpack_version,
                                           UNRAR_EXACT_WINDOW, watch, &kept);
        verdict = watch.verdict;
    }
    // The decoder stops on damaged bytes in any window.
    if (looked == UNPACK_DAMAGED || looked == UNPACK_NOT_DONE || verdict == HEAD_REFUSE) {
        delete[] head;
        return looked == UNPACK_DAMAGED    ? READ_DAMAGED
               : looked == UNPACK_NOT_DONE ? READ_NOT_DONE
                                           : READ_REFUSED;
    }
    data = new (std::nothrow) char[static_cast<size_t>(size) + 2];
    if (!data) {
        delete[] head;
        return READ_NOT_DONE;
    }
    uint8_t* output = reinterpret_cast<uint8_t*>(data);
    UnpackResult unpacked = UNPACK_NOT_DONE;
    if (looked == UNPACK_DONE) {
        // The decoder ended by itself, undecided, within the bytes the look keeps: what
        // it wrote, then zeros, is the whole member, as the whole unpacking leaves it.
        std::memcpy(output, head, kept);
        std::memset(output + kept, 0, size - kept);
        unpacked = unrar_crc32(output, size) == file.crc ? UNPACK_DONE : UNPACK_DAMAGED;
    } else if (verdict == HEAD_MORE) {
        HeadWatch watch(*check, size, size, true);
        if (the_container.seek(file.data_offset))
            unpacked = the_container.unpack_member(output, file.packed_size, size, file.unpack_version,
                                                   file.crc, &watch);
        verdict = watch.verdict;
    } else if (the_container.seek(file.data_offset)) {
        unpacked = the_container.unpack_member(output, file.packed_size, size, file.unpack_version, file.crc);
    }
    delete[] head;
    // A member that ended before its check decided is looked at whole, zeros and all.
    if (unpacked == UNPACK_DONE && verdict == HEAD_MORE) verdict = check->look(output, size, size);
    if (unpacked == UNPACK_DONE && verdict == HEAD_TAKE) return READ_DONE;
    delete[] data;
    data = nullptr;
    if (verdict == HEAD_REFUSE) return READ_REFUSED;
    return unpacked == UNPACK_NOT_DONE ? READ_NOT_DONE : READ_DAMAGED;
}

} // namespace

void report_refused(const char* format, const char* name, uint32_t size, uint32_t limit) {
    char line[MEMBER_NAME_LIMIT + 160];
    std::snprintf(line, sizeof line, format, static_cast<int>(MEMBER_NAME_LIMIT), name ? name : "",
                  static_cast<unsigned>(size), static_cast<unsigned>(limit));
    the_system->report(line);
}

File::File(char* name, FileType type) : Tree(name), type(type) {}

File::~File() {
    if (cached && type == FILE_TEXT) release_article();
    if (cached && type == FILE_WAV && sound) the_system->unload_sound(sound);
    delete frame_list;
}

bool File::load(char*& buffer, uint32_t& length) {
    uint32_t size = 0;
    if (load_within(MEMBER_SIZE_LIMIT, buffer, size) != LOAD_DONE) return false;
    length = size;
    return true;
}

LoadResult File::load_within(uint32_t limit, char*& buffer, uint32_t& length, HeadCheck* check) {
    if (limit > MEMBER_SIZE_LIMIT) limit = MEMBER_SIZE_LIMIT;
    length = 0;
    return packed_size > 0 ? load_packed(limit, buffer, length, check)
                           : load_from_disk(limit, buffer, length, check);
}

LoadResult File::load_within_total(uint32_t limit, uint32_t total, uint32_t& used, char*& buffer,
                                   uint32_t& length) {
    const uint32_t left = total - used;
    LoadResult result = load_within(limit < left ? limit : left, buffer, length);
    if (result != LOAD_TOO_LARGE) used += length;
    return result;
}

LoadResult File::load_packed(uint32_t limit, char*& buffer, uint32_t& length, HeadCheck* check) {
    length = unpacked_size;
    // The output buffer is the listed size and the decoder writes no further, so this
    // one check bounds what the member can take.
    if (unpacked_size > limit) return LOAD_TOO_LARGE;
    if (load_failed) return LOAD_FAILED;
    // Stored data is the member itself: with other sizes the read would return the
    // headers that follow it.
    if (stored && packed_size != unpacked_size) {
        load_failed = true;
        return LOAD_FAILED;
    }
    if (!the_system->open_file(the_container.data_file_name)) return LOAD_FAILED;
    char* data = nullptr;
    uint32_t loaded = 0;
    ReadOutcome outcome = READ_NOT_DONE;
    // The packed bytes must lie inside the file before a buffer of their size is made.
    int64_t end = static_cast<int64_t>(data_offset) + packed_size;
    if (data_offset < 0 || end > the_system->get_file_size()) {
        outcome = READ_DAMAGED;
    } else if (the_container.seek(data_offset)) {
        const MemberReader reader{read_from_container, seek_in_container, data_offset};
        outcome = stored ? read_checked(unpacked_size, check, reader, data, &loaded)
                         : unpack_checked(*this, check, data, &loaded);
        // Read up to its use's end only, its CRC cannot be checked: the bytes behind are
        // not read for it.
        if (stored && outcome == READ_DONE && loaded == unpacked_size &&
            unrar_crc32(data, unpacked_size) != crc) {
            delete[] data;
            outcome = READ_DAMAGED;
        }
    }
    // Memory that is short now, or a read or seek that fails inside the file, may not be
    // later: only the bytes' own fault is kept. A refusal is the caller's to keep.
    load_failed = outcome == READ_DAMAGED;
    the_system->close_file();
    if (outcome == READ_DONE) {
        buffer = data;
        length = loaded;
    }
    return load_result(outcome);
}

bool File::disk_name_allowed() const {
    if (user_article) return true;
    if (!name) return false;
    // Names from the data file use either separator; a drive letter makes a path absolute
    // on Windows.
    if (name[0] == '/' || name[0] == '\\' || (name[0] != '\0' && name[1] == ':')) return false;
    const char* part = name;
    for (;;) {
        const char* end = part;
        while (*end && *end != '/' && *end != '\\')
            ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.') return false;
        if (!*end) return true;
        part = end + 1;
    }
}

LoadResult File::load_from_disk(uint32_t limit, char*& buffer, uint32_t& length, HeadCheck* check) {
    if (!disk_name_allowed()) return LOAD_FAILED;
    if (!the_system->open_file(name)) return LOAD_FAILED;
    int32_t size = the_system->get_file_size();
    if (size <= 0) {
        the_system->close_file();
        return LOAD_FAILED;
    }
    length = static_cast<uint32_t>(size);
    // The read takes exactly this size, however the file changes meanwhile.
    if (length > limit) {
        the_system->close_file();
        return LOAD_TOO_LARGE;
    }
    char* data = nullptr;
    uint32_t loaded = 0;
    const ReadOutcome outcome =
        read_checked(length, check, MemberReader{read_from_system, seek_in_system, 0}, data, &loaded);
    the_system->close_file();
    if (outcome == READ_DONE) {
        buffer = data;
        length = loaded;
    }
    return load_result(outcome);
}

SampleHandle File::get_sound() {
    if (type != FILE_WAV) return nullptr;
    if (cached) return sound;
    if (sound_refused) return nullptr;
    // With sound effects off, or their total full, the front end takes no effect at all:
    // none is unpacked. Otherwise the header says whether this one would fit.
    if (!the_system->sound_fits(0, 0, 0)) {
        sound_refused = true;
        return nullptr;
    }
    char* data = nullptr;
    uint32_t length = 0;
    SoundHeadCheck head(this);
    LoadResult result =
        load_capped(this, SOUND_EFFECT_SIZE_LIMIT,
                    "Sound member '%.*s' not loaded: %u bytes, more than the %u a sound effect may have",
                    data, length, &head);
    // A WAV whose chunks give no samples the reader plays, or one the front end would give
    // no sound: its answer stands for the run, as load_sound's does.
    if (result == LOAD_REFUSED) {
        head.report();
        sound_refused = true;
    }
    if (result != LOAD_DONE) return nullptr;
    SampleHandle sample = nullptr;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(data);
    WavSamples samples;
    if (wav_read_head(bytes, length, length, WAV_HEAD_LIMIT, &samples) == WAV_HEAD_SAMPLES) {
        wav_convert(bytes, samples);
        sample = the_system->load_sound(bytes + samples.offset, samples.size, samples.rate, samples.flags);
    }
    delete[] data;
    if (sample) {
        sound = sample;
        cached = true;
    } else {
        sound_refused = true;
    }
    return sample;
}

bool File::play_song(bool loop) {
    if (!song_type(type)) return false;
    if (packed_size == 0) return disk_name_allowed() && the_system->play_song(name, loop);
    if (song_refused) return false;
    char* data = nullptr;
    uint32_t length = 0;
    if (!load(data, length)) return false;
    bool playing = the_system->play_song(name, loop, data, static_cast<int32_t>(length));
    delete[] data;
    song_refused = !playing;
    return playing;
}

namespace {

// What the fonts of one start have taken so far: the listed sizes of the fonts tried
// (see File::load_within_total), and how many were tried.
struct FontsTried {
    uint32_t bytes = 0;
    uint32_t count = 0;
};

// Installs one font within what is left of the start's totals.
void install_font(File* file, uint32_t font_limit, uint32_t total_limit, uint32_t count_limit,
                  FontsTried& tried) {
    // Past the count one line names the first font left out; the rest go without a word,
    // or a data file of small fonts would print a line for each of its members.
    if (tried.count >= count_limit) {
        if (tried.count == count_limit) {
            report_refused("Font member '%.*s' skipped, and every font after it: %u fonts were tried at "
                           "this start, as many as the %u a start may have",
                           file->name, tried.count, count_limit);
            ++tried.count;
        }
        return;
    }
    ++tried.count;
    char* data = nullptr;
    uint32_t length = 0;
    LoadResult result = file->load_within_total(font_limit, total_limit, tried.bytes, data, length);
    if (result == LOAD_TOO_LARGE) {
        if (length > font_limit)
            report_refused("Font member '%.*s' skipped: %u bytes, more than the %u a font may have",
                           file->name, length, font_limit);
        else
            report_refused(
                "Font member '%.*s' skipped: its %u bytes would take the fonts of this start past %u",
                file->name, length, total_limit);
        return;
    }
    if (result != LOAD_DONE) return;
    char* font_name = str_dup(str_basename(file->name));
    if (the_system->create_file(font_name, CREATE_TEMP | CREATE_TRUNCATE)) {
        the_system->write_file(data, static_cast<int32_t>(length));
        the_system->close_file();
        the_system->install_font(font_name, CREATE_TEMP);
    }
    delete[] font_name;
    delete[] data;
}

} // namespace

void install_fonts(File* root, uint32_t font_limit, uint32_t total_limit, uint32_t count_limit) {
    FontsTried tried;
    // The fonts are installed before the member tree is rebalanced, when a data file
    // whose names are in order has made it a chain as long as the archive: the walk
    // neither recurses nor allocates. Node, left, right, by threading: a node whose left
    // subtree is entered is first hung as the right child of its in-order predecessor,
    // the way back; the link is cut again when the walk returns over it.
    Tree* node = root;
    while (node) {
        if (!node->left) {
            File* file = static_cast<File*>(node);
            if (file->type == FILE_TTF) install_font(file, font_limit, total_limit, count_limit, tried);
            node = node->right;
            continue;
        }
        Tree* predecessor = node->left;
        while (predecessor->right && predecessor->right != node)
            predecessor = predecessor->right;
        if (!predecessor->right) {
            File* file = static_cast<File*>(node);
            if (file->type == FILE_TTF) install_font(file, font_limit, total_limit, count_limit, tried);
            predecessor->right = node;
            node = node->left;
        } else {
            predecessor->right = nullptr;
            node = node->right;
        }
    }
}

void TextFile::load_member(const char* member_name) {
    File* file = the_container.find_member(member_name);
    if (!file) return;
    char* data = nullptr;
    uint32_t length = 0;
    if (load_capped(file, ANI_LIST_SIZE_LIMIT,
                    "Frame list member '%.*s' not read: %u bytes, more than the %u a frame list may have",
                    data, length) != LOAD_DONE)
        return;
    if (loaded) delete[] buffer;
    buffer = data;
    cursor = data;
    bytes_left = static_cast<int32_t>(length);
    loaded = true;
}

Image* File::get_image(bool decode_now) {
    Image* taken = take_picture(decode_now);
    // Asked for to be shown: its pixels, when it holds them, join the screen.
    if (taken) taken->keep_shown();
    return taken;
}

Image* File::picture_for_size() {
    return take_picture(false);
}

Image* File::picture_for_page(bool& deferred) {
    return take_picture(false, true, &deferred);
}

Image* File::take_picture(bool decode_now, bool in_slice, bool* deferred) {
    if (type != FILE_JPEG && type != FILE_BMP && type != FILE_ANI) return nullptr;
    if (cached) {
        ++picture->ref_count;
        return picture;
    }
    if (picture_refused) return nullptr;
    if (in_slice && !DecodeSlice_open(&decode_slice)) {
        // Nothing of it is read now: not even its first window is unpacked.
        *deferred = true;
        return nullptr;
    }
    Image* made = nullptr;
    if (type == FILE_ANI) {
        if (!may_make_frames(this)) return nullptr;
        const FrameListRead read = read_frame_list(this);
        if (read == FRAME_LIST_REFUSED) picture_refused = true;
        if (read != FRAME_LIST_READ) return nullptr;
        made = new (std::nothrow) ANIImage(this);
    } else {
        char* data = nullptr;
        uint32_t length = 0;
        // A page's head stops for a waiting input as a decode's unpacking does: the page is
        // laid out again once the input is answered.
        PictureHeadCheck head(this, decode_now, in_slice);
        if (load_picture_data(this, data, length, &head)) {
            if (type == FILE_JPEG)
                made = new (std::nothrow) JPEGImage(this, data, length, decode_now);
            else
                made = new (std::nothrow) BMPImage(this, data, length, decode_now);
            if (made == nullptr) delete[] data;
        } else if (head.refusal == PICTURE_WITHOUT_PIXELS) {
            // Its header gave its size, and it makes no pixels now: the member is unpacked
            // when the picture is drawn.
            if (type == FILE_JPEG)
                made = new (std::nothrow) JPEGImage(this, head.room());
            else
                made = new (std::nothrow) BMPImage(this, head.room());
        } else if (head.stopped) {
            // The input is answered first: the slice ends, and the page's heads still to
            // read wait for a later one.
            DecodeSlice_end(&decode_slice);
            *deferred = true;
            return nullptr;
        } else if (head.refusal == PICTURE_HEADS_SPENT) {
            // Its head is read on a later screen.
            head.report();
            return nullptr;
        } else {
            // No picture the reader shows, said from its header once and not read again.
            if (head.refusal == PICTURE_NOT_REFUSED) return nullptr;
            head.report();
            picture_refused = true;
            return nullptr;
        }
    }
    if (made == nullptr) return nullptr;
    picture = made;
    if (made->failed) {
        // A list that had no memory for its frames may have it when asked again.
        const bool short_of_memory = type == FILE_ANI && static_cast<ANIImage*>(made)->frames == nullptr;
        delete made;
        picture = nullptr;
        if (!short_of_memory) picture_refused = true;
        return nullptr;
    }
    // A picture refused for room, or read for its size, is made without its pixels: it is
    // decoded when drawn with room for it.
    made->ref_count = 1;
    cached = true;
    return made;
}

Image* member_picture(const char* name) {
    File* member = static_cast<File*>(Tree::find_path(the_container.members, name));
    return member ? member->get_image(false) : nullptr;
}

SampleHandle member_sound(const char* name) {
    File* member = static_cast<File*>(Tree::find_path(the_container.members, name));
    return member ? member->get_sound() : nullptr;
}

namespace {

const char ARTICLE_REFUSED[] =
    "Article member '%.*s' not laid out: %u bytes, more than the %u an article may have";

// An article's text, refused with a report above ARTICLE_SIZE_LIMIT.
bool load_article_text(File* file, char*& text, uint32_t& length) {
    return load_capped(file, ARTICLE_SIZE_LIMIT, ARTICLE_REFUSED, text, length) == LOAD_DONE;
}

} // namespace

bool load_picture_data(File* file, char*& data, uint32_t& length, HeadCheck* check) {
    // Its decoder reads it no further than its end, nor is it unpacked further.
    PictureHeadCheck end(file->type);
    if (check == nullptr && (file->type == FILE_JPEG || file->type == FILE_BMP)) check = &end;
    return load_capped(file, PICTURE_SIZE_LIMIT,
                       "Picture member '%.*s' not read: %u bytes, more than the %u a picture may have", data,
                       length, check) == LOAD_DONE;
}

bool load_mask_data(File* file, char*& data, uint32_t& length, HeadCheck* check) {
    return load_capped(file, MASK_SIZE_LIMIT,
                       "Mask member '%.*s' not read: %u bytes, more than the %u a mask may have", data,
                       length, check) == LOAD_DONE;
}

bool load_configuration_text(File* file, char*& text, uint32_t& length) {
    return load_capped(
               file, CONFIG_SIZE_LIMIT,
               "Configuration member '%.*s' not read: %u bytes, more than the %u a configuration may have",
               text, length) == LOAD_DONE;
}

Article* File::get_article(uint64_t layout_limit) {
    if (type != FILE_TEXT) return nullptr;
    if (cached && !article->layout_given_up) return article;
    // An article whose layout made way is laid out again into the same Article: the
    // history, the ring and this member keep pointing at it.
    Article* again = cached ? article : nullptr;
    char* text = nullptr;
    uint32_t length = 0;
    if (!load_article_text(this, text, length)) return nullptr;
    Article* made = nullptr;
    {
        // The formatter frees its scanner and font stack when it goes; the text is ours.
        ArticleFormatter formatter(text, length, this, again);
        formatter.layout_limit = layout_limit;
        if (!formatter.failed) made = formatter.format();
        report_layout_cut(formatter);
    }
    delete[] text;
    if (made && made->broken) {
        if (made != again) delete made;
        made = nullptr;
    }
    if (again && !made) {
        // Only a loose file changed on disk, or memory, can fail it now: it stays given
        // up, to be tried again when next shown.
        again->broken = false;
        again->give_up_layout();
        return nullptr;
    }
    if (!made) return nullptr;
    article = made;
    cached = true;
    // Its size is known once it is made; what is not on the screen makes way for it then.
    make_layout_room(made->layout_bytes);
    HeldTotal_hold(&layouts_total, &made->layout_entry, made->layout_bytes);
    return made;
}

bool File::load_article(char*& text, uint32_t& length) {
    return type == FILE_TEXT && load_article_text(this, text, length);
}

void File::report_layout_cut(const ArticleFormatter& formatter) {
    if (!formatter.cut || layout_cut) return;
    layout_cut = true;
    report_refused("Article member '%.*s' shown only up to byte %u of its text: its layout would "
                   "hold more than the %u bytes one article may",
                   name, formatter.cut_at,
                   static_cast<uint32_t>(std::min<uint64_t>(formatter.layout_limit, UINT32_MAX)));
}

void File::release_article() {
    // The article's destructor clears the cached mark itself.
    delete article;
    article = nullptr;
    cached = false;
}

namespace {

// Articles are the text members but the configuration; the placeholder and the article
// given on the command line count too.
bool is_article(const File* file) {
    return file->type == FILE_TEXT && str_compare(file->name, "config.txt") != 0;
}

} // namespace

uint32_t count_articles(File* root) {
    uint32_t count = 0;
    Tree::walk_in_order(root, [&count](Tree* node) {
        if (is_article(static_cast<File*>(node))) count++;
    });
    return count;
}

bool index_articles(File* root, SearchIndex* index, int& progress, uint32_t text_limit) {
    // The walk goes on to its end once stopped, doing nothing more, so that it leaves the
    // tree's links as it found them.
    bool stopped = false;
    bool reported = false;
    bool text_reached = false;
    uint32_t text_read = 0;
    Tree::walk_in_order(root, [&](Tree* node) {
        File* file = static_cast<File*>(node);
        if (stopped || !is_article(file)) return;
        char* text = nullptr;
        uint32_t length = 0;
        // An article too large to lay out is passed over, as one that does not load.
        if (!index->full && !text_reached && !file->size_refused) {
            const LoadResult result =
                file->load_within_total(ARTICLE_SIZE_LIMIT, text_limit, text_read, text, length);
            if (result == LOAD_DONE) {
                index->add_article(file->name, text, length);
            } else if (result == LOAD_TOO_LARGE && length > ARTICLE_SIZE_LIMIT) {
                report_refused(ARTICLE_REFUSED, file->name, length, ARTICLE_SIZE_LIMIT);
                file->size_refused = true;
            } else if (result == LOAD_TOO_LARGE) {
                report_refused("Search index stopped at article '%.*s': its %u bytes would take the text "
                               "indexed past %u; it and the articles after it are not indexed",
                               file->name, length, text_limit);
                text_reached = true;
            }
        }
        if (index->full && !reported) {
            report_refused(
                "Search index full at article '%.*s' (%u bytes held, at most %u): the rest of that "
                "article and the articles after it are not indexed",
                file->name, static_cast<uint32_t>(std::min<size_t>(index->held, UINT32_MAX)),
                static_cast<uint32_t>(std::min<size_t>(index->memory_limit, UINT32_MAX)));
            reported = true;
        }
        progress++;
        if (!the_system->build_search_index(progress)) stopped = true;
    });
    return !stopped;
}
