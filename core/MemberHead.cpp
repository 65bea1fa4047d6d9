#include "MemberHead.h"

#include "System.h"
#include "containr.h"

#include <cstdio>

#include <algorithm>
#include <cstring>

uint64_t picture_heads_limit = PICTURE_HEADS_LIMIT;

namespace {

// The bytes the whole-walked heads walked on the screen shown (by the pictures' total's
// count of screens), and the screen whose spent heads were said.
uint64_t heads_walked = 0;
uint64_t heads_screen = 0;
uint64_t heads_reported_screen = 0;

// Whether size more bytes of heads may be walked on the screen shown; counts them if so.
bool heads_take(uint32_t size) {
    if (heads_screen != pictures_total.screen) {
        heads_screen = pictures_total.screen;
        heads_walked = 0;
    }
    if (size > picture_heads_limit || heads_walked > picture_heads_limit - size) return false;
    heads_walked += size;
    return true;
}

} // namespace

HeadVerdict PictureHeadCheck::look(const uint8_t* head, uint32_t size, uint32_t length) {
    return size > walked_ ? walk(head + walked_, uint32_t(size - walked_), length) : verdict_;
}

uint32_t PictureHeadCheck::bound() const {
    return 0;
}

HeadVerdict PictureHeadCheck::walk(const uint8_t* bytes, uint32_t size, uint32_t length) {
    if (verdict_ == HEAD_REFUSE) return verdict_;
    if (verdict_ == HEAD_MORE && member_ != nullptr) {
        if (!in_slice_ && !heads_take(size)) return refuse(PICTURE_HEADS_SPENT);
        // Its answer is not heeded: a head begun goes on to its decision, which the slice
        // could not resume, so that every slice reads one; only a waiting input stops a
        // page's head (stop_now), to be read again in a later slice.
        DecodeSlice_spend(&decode_slice, size);
    }
    const uint64_t before = walked_;
    walked_ += size;
    if (type_ == FILE_JPEG) {
        if (before == 0) jpeg_ = JpegWalk(length);
        jpeg_walk(jpeg_, bytes, size);
        end_ = jpeg_.end;
        if (verdict_ == HEAD_MORE && (member_ == nullptr || jpeg_.head != JPEG_HEAD_MORE))
            return decide(length);
        return verdict_;
    }
    if (before < BMP_HEADER_END) {
        const uint64_t part = std::min<uint64_t>(size, BMP_HEADER_END - before);
        std::memcpy(bmp_ + before, bytes, size_t(part));
    }
    if (verdict_ == HEAD_MORE && (walked_ >= BMP_HEADER_END || walked_ >= length)) {
        decide(length);
        // Runs may begin within the header, in the pieces before this one.
        if (walks_runs_ && runs_offset_ < before)
            walk_runs(bmp_ + runs_offset_, runs_offset_, before - runs_offset_, length);
    }
    if (walks_runs_) walk_runs(bytes, before, size, length);
    return verdict_;
}

void PictureHeadCheck::walk_runs(const uint8_t* bytes, uint64_t offset, uint64_t size, uint32_t length) {
    if (verdict_ != HEAD_TAKE || runs_.done || offset + size <= runs_offset_) return;
    const uint64_t skip = offset < runs_offset_ ? runs_offset_ - offset : 0;
    uint64_t at = offset + skip;
    const uint8_t* piece = bytes + skip;
    uint64_t left = size - skip;
    while (left > 0 && !runs_.done) {
        const uint32_t used = bmp_walk_runs(runs_, piece, static_cast<uint32_t>(left), nullptr);
        piece += used;
        left -= used;
        at += used;
    }
    // bmp_decode reads the runs to here, and the header and palette.
    if (runs_.done) end_ = std::min<uint64_t>(std::max(at, head_end_), length);
}

uint32_t PictureHeadCheck::end() const {
    return static_cast<uint32_t>(end_);
}

bool PictureHeadCheck::stop_now() {
    if (stops_for_input && DecodeSlice_input_waits(&decode_slice)) stopped = true;
    return stopped;
}

HeadVerdict PictureHeadCheck::decide(uint32_t length) {
    if (type_ == FILE_JPEG) {
        if (member_ == nullptr) return verdict_ = HEAD_TAKE;
        if (jpeg_.head == JPEG_HEAD_NONE) return refuse(PICTURE_NOT_A_PICTURE);
        picture_header(&room_, jpeg_.width, jpeg_.height);
        // A JPEG whose height comes later (in a DNL marker) libjpeg does not read.
        if (jpeg_.width == 0 || jpeg_.height == 0) return refuse(PICTURE_NOT_A_PICTURE);
        return verdict_ = size_fits(jpeg_.width, jpeg_.height);
    }
    // In bmp_decode's order: the size is known before it is checked.
    BmpInfo info;
    const bool read = bmp_read_info(bmp_, length, &info);
    if (read) {
        // bmp_decode reads the header, the palette where the header puts it, and the rows
        // (which may begin within the header in a hostile one); runs are walked to their
        // end (walk_runs).
        head_end_ = std::max<uint64_t>(info.palette_end, info.header_end);
        compression_ = info.compression;
        bits_ = info.bits;
        if (info.compression == BMP_RGB) {
            end_ = std::min<uint64_t>(std::max(info.rows_end, head_end_), length);
        } else if (bmp_compression_read(info) && info.pixel_offset < length) {
            runs_ = BmpRuns(info.width, info.height, info.compression == BMP_RLE4);
            runs_offset_ = info.pixel_offset;
            walks_runs_ = true;
        }
    }
    if (member_ == nullptr) return verdict_ = HEAD_TAKE;
    if (!read) return refuse(PICTURE_NOT_A_PICTURE);
    picture_header(&room_, info.width, info.height);
    if (info.width > MAX_PICTURE_EDGE || info.height > MAX_PICTURE_EDGE) return refuse(PICTURE_TOO_LARGE);
    if (!bmp_compression_read(info)) return refuse(PICTURE_COMPRESSED);
    if (info.compression == BMP_RGB ? info.rows_end > length : info.pixel_offset >= length)
        return refuse(PICTURE_NOT_A_PICTURE);
    return verdict_ = size_fits(info.width, info.height);
}

HeadVerdict PictureHeadCheck::refuse(PictureRefusal why) {
    refusal = why;
    return verdict_ = HEAD_REFUSE;
}

HeadVerdict PictureHeadCheck::size_fits(uint32_t width, uint32_t height) {
    uint32_t stride = 0;
    uint64_t bytes = 0;
    if (width > MAX_PICTURE_EDGE || height > MAX_PICTURE_EDGE) return refuse(PICTURE_TOO_LARGE);
    if (!picture_geometry(width, height, picture_layout(), &stride, &bytes)) {
        // Past the caps at its size, a JPEG without a mask is laid out from its header and
        // decoded where it is drawn small enough (Image::drawn_at).
        if (type_ != FILE_JPEG || room_.masked || !room_.size_only ||
            !picture_geometry(jpeg_scaled_edge(width, 1), jpeg_scaled_edge(height, 1), picture_layout(),
                              &stride, &bytes))
            return refuse(PICTURE_TOO_LARGE);
        room_.needed = bytes;
        return refuse(PICTURE_WITHOUT_PIXELS);
    }
    if (!picture_fits(&room_, width, height, bytes)) return refuse(PICTURE_WITHOUT_PIXELS);
    return HEAD_TAKE;
}

void PictureHeadCheck::report() const {
    switch (refusal) {
    case PICTURE_NOT_A_PICTURE:
        report_refused(
            member_->type == FILE_JPEG
                ? "Picture member '%.*s' not shown: it is no JPEG picture"
                : "Picture member '%.*s' not shown: it is no BMP picture the reader reads (1, 4, 8 "
                  "or 24 bits, all its rows in it)",
            member_->name, 0, 0);
        break;
    case PICTURE_COMPRESSED:
        report_refused("Picture member '%.*s' not shown: its BMP compression %u at %u bits is not read (only "
                       "none, RLE8 at 8 bits and RLE4 at 4 bits are)",
                       member_->name, compression_, bits_);
        break;
    case PICTURE_HEADS_SPENT:
        // Once a screen: the pictures after it on the screen are refused alike.
        if (heads_reported_screen == pictures_total.screen) break;
        heads_reported_screen = pictures_total.screen;
        report_refused("Picture member '%.*s' not shown on this screen, nor the pictures after it: the "
                       "heads of its pictures read %u bytes, as many as one screen may",
                       member_->name, static_cast<uint32_t>(std::min<uint64_t>(heads_walked, UINT32_MAX)), 0);
        break;
    case PICTURE_TOO_LARGE:
        report_past_caps(member_, room_);
        break;
    case PICTURE_NOT_REFUSED:
    case PICTURE_WITHOUT_PIXELS:
        break;
    }
}

HeadVerdict MaskHeadCheck::look(const uint8_t* head, uint32_t size, uint32_t length) {
    if (size < BMP_HEADER_END && size < length) return HEAD_MORE;
    return mask_fits(head, length, width_, height_) ? HEAD_TAKE : HEAD_REFUSE;
}

uint32_t MaskHeadCheck::bound() const {
    return BMP_HEADER_END;
}

HeadVerdict SoundHeadCheck::look(const uint8_t* head, uint32_t size, uint32_t length) {
    head_ = wav_read_head(head, size, length, WAV_HEAD_LIMIT, &samples_);
    if (head_ == WAV_HEAD_MORE) return HEAD_MORE;
    if (head_ != WAV_HEAD_SAMPLES) return HEAD_REFUSE;
    return the_system->sound_fits(samples_.size, samples_.rate, samples_.flags) ? HEAD_TAKE : HEAD_REFUSE;
}

uint32_t SoundHeadCheck::bound() const {
    return WAV_HEAD_LIMIT;
}

void SoundHeadCheck::report() const {
    switch (head_) {
    case WAV_HEAD_BROKEN:
        report_refused("Sound member '%.*s' not played: it has no WAV format chunk and data chunk after it",
                       member_->name, 0, 0);
        break;
    case WAV_HEAD_PAST_LIMIT:
        report_refused("Sound member '%.*s' not played: no WAV data chunk within its first %u bytes",
                       member_->name, WAV_HEAD_LIMIT, 0);
        break;
    case WAV_HEAD_ENCODING: {
        char line[MEMBER_NAME_LIMIT + 160];
        std::snprintf(
            line, sizeof line,
            "Sound member '%.*s' not played: its WAV samples are of format %u, %u bits, %u channel(s); "
            "effects play PCM of 1 to 32 bits and float, in 1 or 2 channels",
            static_cast<int>(MEMBER_NAME_LIMIT), member_->name ? member_->name : "",
            static_cast<unsigned>(samples_.format), static_cast<unsigned>(samples_.bits),
            static_cast<unsigned>(samples_.channels));
        the_system->report(line);
        break;
    }
    case WAV_HEAD_FRAMES: {
        char line[MEMBER_NAME_LIMIT + 160];
        std::snprintf(line, sizeof line,
                      "Sound member '%.*s' not played: its WAV block align of %u bytes holds no frame of %u "
                      "sample(s) of %u bits",
                      static_cast<int>(MEMBER_NAME_LIMIT), member_->name ? member_->name : "",
                      static_cast<unsigned>(samples_.frame_bytes), static_cast<unsigned>(samples_.channels),
                      static_cast<unsigned>(samples_.bits));
        the_system->report(line);
        break;
    }
    case WAV_HEAD_MORE:
    case WAV_HEAD_SAMPLES:
        break;
    }
}
