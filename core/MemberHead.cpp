#include "MemberHead.h"

#include "Bmp.h"
#include "Jpeg.h"
#include "System.h"
#include "containr.h"

#include <cstdio>

HeadVerdict PictureHeadCheck::look(const uint8_t* head, uint32_t size, uint32_t length) {
    if (member_->type == FILE_JPEG) {
        uint32_t width = 0;
        uint32_t height = 0;
        switch (jpeg_read_head(head, size, length, JPEG_HEAD_LIMIT, &width, &height)) {
        case JPEG_HEAD_MORE:
            return HEAD_MORE;
        case JPEG_HEAD_FRAME:
            picture_header(&room_, width, height);
            // A JPEG whose height comes later (in a DNL marker) libjpeg does not read.
            if (width == 0 || height == 0) return refuse(PICTURE_NOT_A_PICTURE);
            return size_fits(width, height);
        case JPEG_HEAD_PAST_LIMIT:
            return refuse(PICTURE_NO_FRAME);
        case JPEG_HEAD_NONE:
            break;
        }
        return refuse(PICTURE_NOT_A_PICTURE);
    }
    if (size < BMP_HEADER_END && size < length) return HEAD_MORE;
    // In bmp_decode's order: the size is known before it is checked.
    BmpInfo info;
    if (!bmp_read_info(head, length, &info)) return refuse(PICTURE_NOT_A_PICTURE);
    picture_header(&room_, info.width, info.height);
    if (info.width > MAX_PICTURE_EDGE || info.height > MAX_PICTURE_EDGE) return refuse(PICTURE_TOO_LARGE);
    if (info.rows_end > length) return refuse(PICTURE_NOT_A_PICTURE);
    return size_fits(info.width, info.height);
}

uint32_t PictureHeadCheck::bound() const {
    return member_->type == FILE_JPEG ? JPEG_HEAD_LIMIT : BMP_HEADER_END;
}

HeadVerdict PictureHeadCheck::refuse(PictureRefusal why) {
    refusal = why;
    return HEAD_REFUSE;
}

HeadVerdict PictureHeadCheck::size_fits(uint32_t width, uint32_t height) {
    uint32_t stride = 0;
    uint64_t bytes = 0;
    if (width > MAX_PICTURE_EDGE || height > MAX_PICTURE_EDGE ||
        !picture_geometry(width, height, picture_layout(), &stride, &bytes))
        return refuse(PICTURE_TOO_LARGE);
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
    case PICTURE_NO_FRAME:
        report_refused("Picture member '%.*s' not shown: no JPEG frame header within its first %u bytes",
                       member_->name, JPEG_HEAD_LIMIT, 0);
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
            "effects play PCM of 8 to 32 bits and float, in 1 or 2 channels",
            static_cast<int>(MEMBER_NAME_LIMIT), member_->name ? member_->name : "",
            static_cast<unsigned>(samples_.format), static_cast<unsigned>(samples_.bits),
            static_cast<unsigned>(samples_.channels));
        the_system->report(line);
        break;
    }
    case WAV_HEAD_MORE:
    case WAV_HEAD_SAMPLES:
        break;
    }
}
