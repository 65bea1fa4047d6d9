#include "Jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>

#include "DecodeSlice.h"
#include "MagazineConfig.h"

namespace {

// A progressive picture may carry any number of scans, and every scan costs a pass over
// the whole picture: a few kilobytes of hostile data would otherwise keep the reader
// busy for minutes. Real pictures use about ten. Besides the count, the scans' pixels
// together are bounded: 16 scans of the largest picture allowed, 64 of 2048 x 2048 (a
// 100 KB file repeating one scan 1000 times over 4096 x 4096 took 15 s).
constexpr int MAX_JPEG_SCANS = 1000;
constexpr uint64_t MAX_JPEG_SCAN_PIXELS = uint64_t(1) << 28;
// A picture of several scans keeps its coefficients, two bytes a sample, at its full size
// whatever the scale it is decoded at: at most those of the largest picture decoded at
// full size, three components unsubsampled. libjpeg is held to them too, with room for
// its row buffers, so that no header can make it take more.
constexpr uint64_t MAX_JPEG_COEFFICIENT_BYTES = MAX_PICTURE_PIXELS * 3 * 2;
constexpr uint64_t JPEG_ROW_BUFFER_BYTES = uint64_t(32) << 20;

// libjpeg's error manager with the place a fatal error jumps back to.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// What the source hands out once the member's bytes are used up.
const JOCTET end_of_image[2] = {0xFF, JPEG_EOI};

void source_nothing(j_decompress_ptr) {}

boolean source_fill(j_decompress_ptr decompressor) {
    decompressor->src->next_input_byte = end_of_image;
    decompressor->src->bytes_in_buffer = sizeof end_of_image;
    return TRUE;
}

void source_skip(j_decompress_ptr decompressor, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = decompressor->src;
    if (static_cast<unsigned long>(count) > source->bytes_in_buffer) {
        source_fill(decompressor);
        return;
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

// Never returns to libjpeg: control goes back to the loader, which cleans up.
[[noreturn]] void error_exit(j_common_ptr info) {
    longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}
void error_emit(j_common_ptr, int) {}
void error_output(j_common_ptr) {}
void error_format(j_common_ptr, char* buffer) {
    buffer[0] = '\0';
}
void error_reset(j_common_ptr info) {
    info->err->num_warnings = 0;
    info->err->msg_code = 0;
}

void init_error_manager(JpegErrorManager* errors) {
    std::memset(&errors->pub, 0, sizeof errors->pub);
    errors->pub.error_exit = error_exit;
    errors->pub.emit_message = error_emit;
    errors->pub.output_message = error_output;
    errors->pub.format_message = error_format;
    errors->pub.reset_error_mgr = error_reset;
    errors->pub.trace_level = 0;
    errors->pub.jpeg_message_table = nullptr;
    errors->pub.last_jpeg_message = 0;
    errors->pub.addon_message_table = nullptr;
    errors->pub.first_addon_message = 0;
    errors->pub.last_addon_message = 0;
}

void limit_scans(j_common_ptr info) {
    if (!info->is_decompressor) return;
    const j_decompress_ptr decompressor = reinterpret_cast<j_decompress_ptr>(info);
    const uint64_t scans = static_cast<uint64_t>(decompressor->input_scan_number);
    const uint64_t pixels = uint64_t(decompressor->image_width) * decompressor->image_height;
    if (scans > MAX_JPEG_SCANS || scans * pixels > MAX_JPEG_SCAN_PIXELS) error_exit(info);
}

} // namespace

namespace {

// The frame header's fields read: its length, the sample precision, the height and the
// width, behind the marker.
constexpr uint32_t SOF_FIELDS_SIZE = 7;

// Markers libjpeg's own header does not name.
constexpr uint8_t MARKER_TEM = 0x01;
constexpr uint8_t MARKER_SOI = 0xD8;
constexpr uint8_t MARKER_SOS = 0xDA;

// Markers without a length behind them: the temporary marker and the restart markers.
bool standalone_marker(uint8_t marker) {
    return marker == MARKER_TEM || (marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7);
}

// SOF0 to SOF15 but DHT, JPG and DAC, which share their range.
bool frame_marker(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The places a walk can be in.
enum WalkPhase : uint8_t {
    WALK_START,        // before the start of image (its two bytes)
    WALK_START_MARKER, // its 0xFF read
    WALK_GAP,          // between segments: bytes up to the next 0xFF are passed over
    WALK_FILL,         // an 0xFF read, and perhaps fill bytes: the marker comes next
    WALK_LENGTH,       // a segment's length
    WALK_FRAME,        // the frame header's first fields
    WALK_SKIP,         // the rest of a segment
    WALK_ENTROPY,      // a scan's entropy-coded data
    WALK_ENTROPY_FILL, // an 0xFF in it
    WALK_DONE,
};

// A marker read between segments, or one that ends a scan's data.
void walk_marker(JpegWalk& walk, uint8_t marker) {
    const bool framed = walk.head == JPEG_HEAD_FRAME;
    if (marker == 0 || standalone_marker(marker)) {
        walk.phase = WALK_GAP;
    } else if (marker == MARKER_SOI || marker == JPEG_EOI || (marker == MARKER_SOS && !framed)) {
        // libjpeg refuses a second start of image, and a scan or the end before the frame;
        // it reads no further than the end of image.
        if (!framed) walk.head = JPEG_HEAD_NONE;
        walk.end = walk.walked;
        walk.phase = WALK_DONE;
    } else {
        walk.marker = marker;
        walk.field_count = 0;
        walk.phase = frame_marker(marker) && !framed ? WALK_FRAME : WALK_LENGTH;
    }
}

} // namespace

void jpeg_walk(JpegWalk& walk, const uint8_t* bytes, uint32_t size) {
    const uint8_t* at = bytes;
    const uint8_t* const stop = bytes + size;
    // walked counts the bytes used up to `at`, kept up to date before every marker.
    const uint64_t base = walk.walked;
    auto position = [&] { return base + uint64_t(at - bytes); };
    while (at < stop && walk.phase != WALK_DONE) {
        switch (walk.phase) {
        case WALK_START:
        case WALK_START_MARKER: {
            const uint8_t expected = walk.phase == WALK_START ? 0xFF : MARKER_SOI;
            if (*at++ != expected) {
                walk.head = JPEG_HEAD_NONE;
                walk.phase = WALK_DONE;
            } else {
                walk.phase = walk.phase == WALK_START ? WALK_START_MARKER : WALK_GAP;
            }
            break;
        }
        case WALK_GAP:
        case WALK_ENTROPY: {
            // libjpeg passes over what lies between segments up to the next 0xFF.
            const void* found = std::memchr(at, 0xFF, size_t(stop - at));
            if (found == nullptr) {
                at = stop;
                break;
            }
            at = static_cast<const uint8_t*>(found) + 1;
            walk.phase = walk.phase == WALK_GAP ? WALK_FILL : WALK_ENTROPY_FILL;
            break;
        }
        case WALK_FILL:
        case WALK_ENTROPY_FILL: {
            // Fill bytes of 0xFF before a marker; 0xFF 0x00 is no marker.
            const uint8_t marker = *at++;
            if (marker == 0xFF) break;
            walk.walked = position();
            if (walk.phase == WALK_FILL) {
                walk_marker(walk, marker);
            } else if (marker == 0 || marker < 0xC0 || (marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7)) {
                // Within a scan's data libjpeg takes a stuffed zero as data, goes on behind a
                // restart marker, and passes over a marker of no kind, or stops on it.
                walk.phase = WALK_ENTROPY;
            } else {
                walk_marker(walk, marker);
            }
            break;
        }
        case WALK_LENGTH:
        case WALK_FRAME: {
            walk.fields[walk.field_count++] = *at++;
            const uint32_t wanted = walk.phase == WALK_FRAME ? SOF_FIELDS_SIZE : 2;
            if (walk.field_count < wanted) break;
            // Lengths count themselves; libjpeg goes on right behind a shorter one.
            const uint32_t length = uint32_t(walk.fields[0]) << 8 | walk.fields[1];
            walk.skip = length > wanted ? length - wanted : 0;
            if (walk.phase == WALK_FRAME) {
                walk.height = uint32_t(walk.fields[3]) << 8 | walk.fields[4];
                walk.width = uint32_t(walk.fields[5]) << 8 | walk.fields[6];
                walk.head = JPEG_HEAD_FRAME;
            }
            walk.phase = WALK_SKIP;
            break;
        }
        case WALK_SKIP: {
            const uint64_t part = std::min<uint64_t>(walk.skip, uint64_t(stop - at));
            at += part;
            walk.skip -= part;
            break;
        }
        default:
            break;
        }
        // A segment passed over: a scan's data follows its header.
        if (walk.phase == WALK_SKIP && walk.skip == 0)
            walk.phase = walk.marker == MARKER_SOS ? WALK_ENTROPY : WALK_GAP;
    }
    walk.walked = base + size;
    if (walk.walked >= walk.length && walk.head == JPEG_HEAD_MORE) walk.head = JPEG_HEAD_NONE;
}

JpegHead jpeg_read_head(const uint8_t* data, uint32_t size, uint32_t length, uint32_t* width,
                        uint32_t* height) {
    JpegWalk walk(length);
    jpeg_walk(walk, data, std::min(size, length));
    *width = walk.width;
    *height = walk.height;
    return walk.head;
}

void jpeg_memory_src(jpeg_decompress_struct* decompressor, const uint8_t* data, uint32_t length) {
    if (decompressor->src == nullptr) {
        decompressor->src = static_cast<jpeg_source_mgr*>((*decompressor->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
    }
    jpeg_source_mgr* source = decompressor->src;
    source->init_source = source_nothing;
    source->fill_input_buffer = source_fill;
    source->skip_input_data = source_skip;
    source->resync_to_restart = jpeg_resync_to_restart;
    source->term_source = source_nothing;
    source->next_input_byte = data;
    source->bytes_in_buffer = length;
}

namespace {

// The libjpeg colour space whose rows are exactly the layout's pixels, so that scan lines
// are decoded straight into the picture buffer; JCS_UNKNOWN when there is none, and rows
// go through a row buffer. libjpeg-turbo's extended spaces fill the fourth byte of a
// four-byte pixel with 0xFF.
J_COLOR_SPACE direct_space(const PictureLayout& layout) {
#ifdef JCS_EXTENSIONS
    if (layout.bytes_per_pixel == 4) return layout.bgr ? JCS_EXT_BGRX : JCS_EXT_RGBX;
    if (layout.bytes_per_pixel == 3) return layout.bgr ? JCS_EXT_BGR : JCS_RGB;
#else
    if (layout.bytes_per_pixel == 3 && !layout.bgr) return JCS_RGB;
#endif
    return JCS_UNKNOWN;
}

// A row of CMYK pixels into R, G, B triples in place, as browsers show print work: each
// colour is what its ink and the black leave of the white. Adobe's programs write the
// inks inverted (0 is full ink), and so mark their files; others write them plain.
void cmyk_to_rgb(uint8_t* row, uint32_t width, bool inverted) {
    const uint32_t flip = inverted ? 0 : 255;
    const uint8_t* from = row;
    for (uint32_t x = 0; x < width; ++x, from += 4, row += 3) {
        const uint32_t black = from[3] ^ flip;
        for (int i = 0; i < 3; ++i)
            row[i] = static_cast<uint8_t>(((from[i] ^ flip) * black + 127) / 255);
    }
}

} // namespace

struct JpegDecode {
    jpeg_decompress_struct decompressor;
    JpegErrorManager errors;
    jpeg_progress_mgr progress;
    const uint8_t* data;
    uint32_t length;
    bool owns; // data is new[] and freed with the decode
    bool created = false;
    PictureLayout layout;
    bool cmyk = false;
    J_COLOR_SPACE direct = JCS_UNKNOWN;
    uint8_t* buffer = nullptr; // the picture, until taken
    uint8_t* row = nullptr;    // one row of CMYK or plain RGB, when not decoded in place
    uint32_t stride = 0;       // pixels of a row of the picture, padding included
    uint64_t row_bytes = 0;
    uint64_t pixel_bytes = 0;
    // A picture of several scans is read in libjpeg's buffered-image mode: its scans are
    // consumed an iMCU row at a time, then one output pass makes the rows.
    bool buffered = false;
    bool output_started = false;
    uint64_t imcu_work = 0;           // the pixels of one iMCU row, the work one consumed row counts
    uint64_t row_work = 0;            // the source pixels one output row covers, the work a row counts
    uint32_t scale = JPEG_FULL_SCALE; // eighths of the picture's size decoded
    // Every row is made: what follows in the data (a marker libjpeg refuses, a damaged
    // end) no longer undoes the picture, as djpeg writes it whole before it fails.
    bool rows_done = false;
    bool dc_done = false; // at an eighth: a scan completed every component's DC (dc_complete)
};

namespace {

// At an eighth of its size libjpeg makes each luma pixel from its block's DC coefficient
// alone: a progressive picture is taken as whole once the scans that complete every
// component's DC are read, and the scans after them, the AC refinements that are most of
// its bytes and of its decoding, are not read at all. A subsampled chroma component is
// made at a quarter of its blocks, from some AC coefficients too: those not read yet by
// then put it off by a level or two (thumbnails drawn from it by far less). libjpeg marks
// a scan's coefficients as it begins the scan: asked only when a scan is complete.
bool dc_complete(const jpeg_decompress_struct& decompressor, uint32_t scale) {
    if (scale != 1 || !decompressor.progressive_mode || decompressor.coef_bits == nullptr) return false;
    for (int i = 0; i < decompressor.num_components; ++i) {
        if (decompressor.coef_bits[i][0] != 0) return false;
    }
    return true;
}

} // namespace

void JpegDecode_free(JpegDecode* decode) {
    if (decode == nullptr) return;
    if (decode->created) jpeg_destroy_decompress(&decode->decompressor);
    delete[] decode->buffer;
    delete[] decode->row;
    if (decode->owns) delete[] decode->data;
    delete decode;
}

namespace {

// What the coefficient arrays of a picture of several scans take.
uint64_t coefficient_bytes(const jpeg_decompress_struct& decompressor) {
    uint64_t bytes = 0;
    for (int i = 0; i < decompressor.num_components; ++i) {
        const jpeg_component_info& component = decompressor.comp_info[i];
        const uint64_t h = uint64_t(std::max(component.h_samp_factor, 1));
        const uint64_t v = uint64_t(std::max(component.v_samp_factor, 1));
        // libjpeg's coefficient arrays round each component's blocks up to its sampling.
        bytes += (uint64_t(component.width_in_blocks) + h - 1) / h * h *
                 ((uint64_t(component.height_in_blocks) + v - 1) / v * v) * DCTSIZE2 * sizeof(JCOEF);
    }
    return bytes;
}

} // namespace

JpegDecode* JpegDecode_begin(const uint8_t* data, uint32_t length, bool owns, const PictureLayout& layout,
                             bool fast_dct, uint32_t max_edge, PictureRoom* room, uint32_t scale) {
    JpegDecode* decode = new (std::nothrow) JpegDecode;
    if (decode == nullptr) {
        if (owns) delete[] data;
        return nullptr;
    }
    decode->data = data;
    decode->length = length;
    decode->owns = owns;
    decode->layout = layout;
    if (scale != 0 && scale < JPEG_FULL_SCALE) decode->scale = scale;
    jpeg_decompress_struct& decompressor = decode->decompressor;
    std::memset(&decompressor, 0, sizeof decompressor);
    std::memset(&decode->progress, 0, sizeof decode->progress);
    init_error_manager(&decode->errors);
    decompressor.err = &decode->errors.pub;
    // What changes after setjmp lives in the decode, not in this frame.
    if (setjmp(decode->errors.jump)) {
        JpegDecode_free(decode);
        return nullptr;
    }
    jpeg_create_decompress(&decompressor);
    decode->created = true;
    decode->progress.progress_monitor = limit_scans;
    decompressor.progress = &decode->progress;
    jpeg_memory_src(&decompressor, data, length);
    jpeg_read_header(&decompressor, TRUE);
    picture_header(room, decompressor.image_width, decompressor.image_height);
    // Always RGB (in the layout's own order where libjpeg can give it): greyscale is
    // converted by libjpeg; CMYK (and YCCK, which libjpeg turns into CMYK) comes only as
    // CMYK, through the row buffer, and is converted here.
    decode->cmyk = decompressor.jpeg_color_space == JCS_CMYK || decompressor.jpeg_color_space == JCS_YCCK;
    decode->direct = decode->cmyk ? JCS_UNKNOWN : direct_space(layout);
    const int row_components = decode->cmyk ? 4 : 3;
    decompressor.out_color_space = decode->cmyk                    ? JCS_CMYK
                                   : decode->direct != JCS_UNKNOWN ? decode->direct
                                                                   : JCS_RGB;
    decompressor.dct_method = fast_dct ? JDCT_IFAST : JDCT_FLOAT;
    // libjpeg's IDCT makes the smaller picture itself, at a fraction of the work and memory.
    // Block smoothing guesses the AC coefficients not read yet, which an eighth never uses.
    if (decode->scale == 1) decompressor.do_block_smoothing = FALSE;
    decompressor.scale_num = decode->scale;
    decompressor.scale_denom = JPEG_FULL_SCALE;
    const uint32_t out_width = jpeg_scaled_edge(decompressor.image_width, decode->scale);
    const uint32_t out_height = jpeg_scaled_edge(decompressor.image_height, decode->scale);
    decode->buffered = jpeg_has_multiple_scans(&decompressor) != 0;
    const uint64_t coefficients = decode->buffered ? coefficient_bytes(decompressor) : 0;

    uint32_t stride = 0;
    uint64_t size = 0;
    if (decompressor.image_width > max_edge || decompressor.image_height > max_edge ||
        coefficients > MAX_JPEG_COEFFICIENT_BYTES ||
        !picture_geometry(out_width, out_height, layout, &stride, &size) ||
        !picture_fits(room, out_width, out_height, size, coefficients))
        error_exit(reinterpret_cast<j_common_ptr>(&decompressor));
    decompressor.mem->max_memory_to_use = long(MAX_JPEG_COEFFICIENT_BYTES + JPEG_ROW_BUFFER_BYTES);
    decode->buffer = new (std::nothrow) uint8_t[size];
    if (decode->direct == JCS_UNKNOWN)
        decode->row = new (std::nothrow) uint8_t[uint64_t(out_width) * row_components];
    if (decode->buffer == nullptr || (decode->direct == JCS_UNKNOWN && decode->row == nullptr))
        error_exit(reinterpret_cast<j_common_ptr>(&decompressor));

    decompressor.buffered_image = decode->buffered ? TRUE : FALSE;
    // Sets the decoder up; in buffered-image mode it consumes no scan yet.
    jpeg_start_decompress(&decompressor);
    const int components = decode->direct != JCS_UNKNOWN ? int(layout.bytes_per_pixel) : row_components;
    if (decompressor.output_width != out_width || decompressor.output_height != out_height ||
        decompressor.output_components != components)
        error_exit(reinterpret_cast<j_common_ptr>(&decompressor));
    decode->stride = stride;
    decode->row_bytes = uint64_t(stride) * layout.bytes_per_pixel;
    decode->pixel_bytes = uint64_t(decompressor.output_width) * layout.bytes_per_pixel;
    decode->imcu_work =
        uint64_t(decompressor.image_width) * DCTSIZE * uint64_t(decompressor.max_v_samp_factor);
    // A row of a smaller picture still costs the entropy decoding of the rows it covers.
    decode->row_work = uint64_t(decompressor.image_width) * JPEG_FULL_SCALE / decode->scale;
    return decode;
}

DecodeStep JpegDecode_run(JpegDecode* decode, DecodeSlice* slice) {
    jpeg_decompress_struct& decompressor = decode->decompressor;
    if (setjmp(decode->errors.jump)) return decode->rows_done ? DECODE_DONE : DECODE_FAILED;
    if (decode->buffered && !decode->output_started) {
        while (!jpeg_input_complete(&decompressor) && !decode->dc_done) {
            const int consumed = jpeg_consume_input(&decompressor);
            // libjpeg calls no progress monitor here: the scans are counted as they come.
            limit_scans(reinterpret_cast<j_common_ptr>(&decompressor));
            // Our source never suspends, so a suspension means the decoder is stuck.
            if (consumed == JPEG_SUSPENDED) error_exit(reinterpret_cast<j_common_ptr>(&decompressor));
            // A marker segment between scans costs its bytes, passed over in memory.
            const uint64_t work =
                consumed == JPEG_ROW_COMPLETED || consumed == JPEG_SCAN_COMPLETED ? decode->imcu_work : 1;
            if (consumed == JPEG_SCAN_COMPLETED) decode->dc_done = dc_complete(decompressor, decode->scale);
            if (!DecodeSlice_spend(slice, work) && !jpeg_input_complete(&decompressor) && !decode->dc_done)
                return DECODE_MORE;
        }
        // One output pass, from the coefficients of every scan.
        jpeg_start_output(&decompressor, decompressor.input_scan_number);
        decode->output_started = true;
    }
    const uint64_t row_bytes = decode->row_bytes;
    const uint64_t pixel_bytes = decode->pixel_bytes;
    while (decompressor.output_scanline < decompressor.output_height) {
        const JDIMENSION line = decompressor.output_scanline;
        uint8_t* target = decode->buffer + row_bytes * line;
        JSAMPROW rows[1] = {decode->direct != JCS_UNKNOWN ? target : decode->row};
        // Our source never suspends, so no line read means the decoder is stuck.
        if (jpeg_read_scanlines(&decompressor, rows, 1) != 1)
            error_exit(reinterpret_cast<j_common_ptr>(&decompressor));
        if (decode->cmyk) cmyk_to_rgb(decode->row, decompressor.output_width, decompressor.saw_Adobe_marker);
        if (decode->direct == JCS_UNKNOWN) {
            store_rgb_row(decode->row, decompressor.output_width, decode->stride, decode->layout, target);
        } else if (row_bytes > pixel_bytes) {
            // The row's padding is written too: the buffer is never handed out uninitialised.
            std::memset(target + pixel_bytes, 0, size_t(row_bytes - pixel_bytes));
        }
        if (!DecodeSlice_spend(slice, decode->row_work) &&
            decompressor.output_scanline < decompressor.output_height)
            return DECODE_MORE;
    }
    decode->rows_done = true;
    // The scans left unread are not read to finish: the decode is freed as it stands.
    if (decode->buffered && !jpeg_input_complete(&decompressor)) return DECODE_DONE;
    if (decode->buffered) jpeg_finish_output(&decompressor);
    jpeg_finish_decompress(&decompressor);
    return DECODE_DONE;
}

uint8_t* JpegDecode_take(JpegDecode* decode, uint32_t* width, uint32_t* height) {
    *width = decode->decompressor.output_width;
    *height = decode->decompressor.output_height;
    uint8_t* pixels = decode->buffer;
    decode->buffer = nullptr;
    return pixels;
}

bool jpeg_decode(const uint8_t* data, uint32_t length, const PictureLayout& layout, bool fast_dct,
                 uint8_t** pixels, uint32_t* width_out, uint32_t* height_out, uint32_t max_edge,
                 PictureRoom* room, uint32_t scale) {
    *pixels = nullptr;
    JpegDecode* decode = JpegDecode_begin(data, length, false, layout, fast_dct, max_edge, room, scale);
    if (decode == nullptr) return false;
    // A slice not running bounds nothing: the picture is decoded whole.
    DecodeSlice whole{SLICE_WORK_LIMIT};
    if (JpegDecode_run(decode, &whole) == DECODE_DONE)
        *pixels = JpegDecode_take(decode, width_out, height_out);
    JpegDecode_free(decode);
    return *pixels != nullptr;
}

JPEGImage::JPEGImage(File* member, char* data, uint32_t length, bool decode_now) : Image(member) {
    make_pixels(data, length, decode_now);
}

JPEGImage::JPEGImage(File* member, const PictureRoom& header) : Image(member) {
    take_header(header);
}

bool JPEGImage::decode_begin(char* data, uint32_t length, PictureRoom* room) {
    decode_drop();
    decoding_ = JpegDecode_begin(reinterpret_cast<const uint8_t*>(data), length, true, picture_layout(),
                                 the_parameters.fast_dct != 0, MAX_PICTURE_EDGE, room, decode_scale());
    return decoding_ != nullptr;
}

DecodeStep JPEGImage::decode_run(DecodeSlice* slice) {
    return decoding_ != nullptr ? JpegDecode_run(decoding_, slice) : DECODE_FAILED;
}

uint8_t* JPEGImage::decode_take(uint32_t* width_out, uint32_t* height_out) {
    return decoding_ != nullptr ? JpegDecode_take(decoding_, width_out, height_out) : nullptr;
}

void JPEGImage::decode_drop() {
    JpegDecode_free(decoding_);
    decoding_ = nullptr;
}

JPEGImage::~JPEGImage() {
    decode_drop();
}
