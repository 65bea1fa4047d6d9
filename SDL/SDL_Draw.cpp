// Area-averaged stretching and the cross-fade: see SDL_Draw.h.
#include "SDL_Draw.h"

#include "WinAssert.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

const int PIXEL_BYTES = 4;
const int CHANNELS = 3; // red, green, blue: the fade leaves the fourth byte alone

// The fade's differences, from - to, per pixel and channel in row order. Kept from the
// first fade for the program's life: the display never changes size, so every later fade
// reuses it; a fade of another size replaces it by one of its own size.
//
// Four values per pixel, each at the byte of `from`'s pixel it belongs to (the fourth, which
// the fade never writes, 0): a pass then runs over whole pixels, several at a time, which
// is what keeps it near the speed of a plain copy of the frame.
struct FadeBuffer {
    int16_t* differences = nullptr;
    int width = 0;
    int height = 0;
};
FadeBuffer fadeBuffer;

// Holds a surface locked for direct pixel access while it lives, when SDL wants that.
class PixelLock {
public:
    explicit PixelLock(SDL_Surface* surface) : _surface(surface) {
        _locked = SDL_MUSTLOCK(_surface) && SDL_LockSurface(_surface) == 0;
    }
    ~PixelLock() {
        if (_locked) SDL_UnlockSurface(_surface);
    }
    PixelLock(const PixelLock&) = delete;
    PixelLock& operator=(const PixelLock&) = delete;
    // False when SDL wanted a lock and refused it: the pixels must not be touched.
    bool ok() const { return !SDL_MUSTLOCK(_surface) || _locked; }

private:
    SDL_Surface* _surface;
    bool _locked;
};

// Floor and ceiling of a long double of moderate size (|value| < 2^52) without converting
// it to an integer directly: on x87 that conversion switches the rounding mode each time,
// which alone cost most of the stretch. The value goes through double (rounded to
// nearest) and the result is put right by one where that rounding crossed an integer.
int64_t floorToInt(long double value) {
    int64_t n = static_cast<int64_t>(static_cast<double>(value));
    if (static_cast<long double>(n) > value) n--;
    return n;
}

int64_t ceilToInt(long double value) {
    int64_t n = static_cast<int64_t>(static_cast<double>(value));
    if (static_cast<long double>(n) < value) n++;
    return n;
}

bool is32Bit(const SDL_Surface* surface) {
    return surface && surface->pixels && surface->format->BytesPerPixel == PIXEL_BYTES;
}

Uint32 pixelAt(const SDL_Surface* surface, int x, int y) {
    const Uint8* row = static_cast<const Uint8*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
    return reinterpret_cast<const Uint32*>(row)[x];
}

void setPixel(SDL_Surface* surface, int x, int y, Uint32 value) {
    Uint8* row = static_cast<Uint8*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
    reinterpret_cast<Uint32*>(row)[x] = value;
}

// Byte offset within a pixel of the channel whose mask is a whole byte; -1 when it is not.
int channelByte(Uint32 mask) {
    for (int k = 0; k < PIXEL_BYTES; k++) {
        if (mask == (0xFFu << (8 * k))) return SDL_BYTEORDER == SDL_LIL_ENDIAN ? k : PIXEL_BYTES - 1 - k;
    }
    return -1;
}

// Where red, green and blue sit in a pixel's bytes, or false when they are not whole bytes.
bool channelBytes(const SDL_PixelFormat* format, int bytes[CHANNELS]) {
    bytes[0] = channelByte(format->Rmask);
    bytes[1] = channelByte(format->Gmask);
    bytes[2] = channelByte(format->Bmask);
    return bytes[0] >= 0 && bytes[1] >= 0 && bytes[2] >= 0;
}

bool fadeable(SDL_Surface* to, SDL_Surface* from) {
    int bytes[CHANNELS];
    return is32Bit(to) && is32Bit(from) && to->w == from->w && to->h == from->h &&
           channelBytes(to->format, bytes) && channelBytes(from->format, bytes);
}

// One row of a fade pass where both surfaces keep their channels in the same bytes (the
// back buffer is the display's format, so always in practice). The bytes of `from` outside
// the three channels are kept as they were.
void fadeRowSameLayout(const Uint8* to, Uint8* from, const int16_t* difference, int width, int weight,
                       Uint32 keepMask) {
    int x = 0;
#ifdef __SSE2__
    // Four pixels at a time in 16-bit lanes. (d * weight) >> 8 does not fit 16 bits, but
    // the high half of (d << 7) * (weight << 1) is the same floor, and both factors do.
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi16(0xFF);
    const __m128i weights = _mm_set1_epi16(static_cast<short>(weight * 2));
    const __m128i keep = _mm_set1_epi32(static_cast<int>(keepMask));
    for (; x + 4 <= width; x += 4) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + x * PIXEL_BYTES));
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x * PIXEL_BYTES));
        const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(difference + x * PIXEL_BYTES));
        const __m128i d1 =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(difference + x * PIXEL_BYTES + 8));
        __m128i r0 =
            _mm_add_epi16(_mm_unpacklo_epi8(t, zero), _mm_mulhi_epi16(_mm_slli_epi16(d0, 7), weights));
        __m128i r1 =
            _mm_add_epi16(_mm_unpackhi_epi8(t, zero), _mm_mulhi_epi16(_mm_slli_epi16(d1, 7), weights));
        const __m128i r = _mm_packus_epi16(_mm_and_si128(r0, low), _mm_and_si128(r1, low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(from + x * PIXEL_BYTES),
                         _mm_or_si128(_mm_andnot_si128(keep, r), _mm_and_si128(keep, f)));
    }
#endif
    for (; x < width; x++) {
        Uint32 pixel;
        memcpy(&pixel, from + x * PIXEL_BYTES, PIXEL_BYTES);
        Uint8 bytes[PIXEL_BYTES];
        for (int k = 0; k < PIXEL_BYTES; k++)
            bytes[k] = static_cast<Uint8>(to[x * PIXEL_BYTES + k] +
                                          ((difference[x * PIXEL_BYTES + k] * weight) >> 8));
        Uint32 faded;
        memcpy(&faded, bytes, PIXEL_BYTES);
        pixel = (pixel & keepMask) | (faded & ~keepMask);
        memcpy(from + x * PIXEL_BYTES, &pixel, PIXEL_BYTES);
    }
}

void fadeRowAnyLayout(const Uint8* to, Uint8* from, const int16_t* difference, int width, int weight,
                      const int toBytes[CHANNELS], const int fromBytes[CHANNELS]) {
    for (int x = 0; x < width; x++) {
        for (int c = 0; c < CHANNELS; c++)
            from[fromBytes[c]] =
                static_cast<Uint8>(to[toBytes[c]] + ((difference[fromBytes[c]] * weight) >> 8));
        to += PIXEL_BYTES;
        from += PIXEL_BYTES;
        difference += PIXEL_BYTES;
    }
}

void updateIfScreen(SDL_Surface* surface) {
    if (surface == SDL_GetVideoSurface()) SDL_UpdateRect(surface, 0, 0, 0, 0);
}

} // namespace

Uint32 averageArea(SDL_Surface* picture, long double left, long double top, long double right,
                   long double bottom) {
    if (!is32Bit(picture)) return 0;
    const long double area = (right - left) * (bottom - top);
    // Also refuses NaN edges, which no integer conversion below could take.
    if (!(area > 0)) return 0;
    // Columns from left truncated to ceil(right - 1), rows likewise, limited to the picture.
    // Edges are limited before they become integers, so no edge is too large for one.
    const int c0 = left <= 0 ? 0 : static_cast<int>(floorToInt(std::min<long double>(left, picture->w)));
    const int r0 = top <= 0 ? 0 : static_cast<int>(floorToInt(std::min<long double>(top, picture->h)));
    if (right - 1 <= -1 || bottom - 1 <= -1) return 0;
    const int c1 = static_cast<int>(
        std::min<int64_t>(ceilToInt(std::min<long double>(right - 1, picture->w)), picture->w - 1));
    const int r1 = static_cast<int>(
        std::min<int64_t>(ceilToInt(std::min<long double>(bottom - 1, picture->h)), picture->h - 1));
    if (c0 > c1 || r0 > r1) return 0;

    const SDL_PixelFormat* f = picture->format;
    const Uint32 masks[4] = {f->Rmask, f->Gmask, f->Bmask, f->Amask};
    const Uint8 shifts[4] = {f->Rshift, f->Gshift, f->Bshift, f->Ashift};
    const Uint8 losses[4] = {f->Rloss, f->Gloss, f->Bloss, f->Aloss};
    long double sums[4] = {0, 0, 0, 0};
    PixelLock lock(picture);
    if (!lock.ok()) return 0;
    for (int r = r0; r <= r1; r++) {
        const long double vertical = (r == r1 ? bottom - r : 1) - (r == r0 ? top - r : 0);
        for (int c = c0; c <= c1; c++) {
            const long double horizontal = (c == c1 ? right - c : 1) - (c == c0 ? left - c : 0);
            const long double weight = horizontal * vertical;
            const Uint32 pixel = pixelAt(picture, c, r);
            for (int i = 0; i < 4; i++)
                sums[i] +=
                    weight * static_cast<long double>(((pixel & masks[i]) >> shifts[i]) << losses[i]) / area;
        }
    }
    Uint32 answer = 0;
    for (int i = 0; i < 4; i++) {
        // Rounding can carry a full channel a hair past 255; the excess must not spill into
        // the neighbouring channel.
        long double value = sums[i];
        if (!(value > 0)) value = 0;
        if (value > 255) value = 255;
        answer |= static_cast<Uint32>(floorToInt(value)) << shifts[i];
    }
    return answer;
}

namespace {

// Which source pixels each target pixel of one axis covers, and by how much. With the
// picture `source` pixels long drawn `target` pixels long, target pixel t covers
// [source x t / target, source x (t + 1) / target): counted in 1/target of a pixel, both
// edges and every cover are whole numbers, so the averages can be summed exactly.
struct Axis {
    std::vector<int> start;       // first source pixel of each target pixel
    std::vector<int> count;       // how many source pixels it covers
    std::vector<size_t> offset;   // where its covers begin in `covers`
    std::vector<uint32_t> covers; // each source pixel's covered part, in 1/target
};

// The entries for target pixels [first, last) of an axis.
void makeAxis(int64_t source, int64_t target, int64_t first, int64_t last, Axis* axis) {
    const size_t n = static_cast<size_t>(last - first);
    axis->start.resize(n);
    axis->count.resize(n);
    axis->offset.resize(n);
    axis->covers.clear();
    for (size_t k = 0; k < n; k++) {
        const int64_t t = first + static_cast<int64_t>(k);
        const int64_t left = source * t; // the edges, times target
        const int64_t right = source * (t + 1);
        // From the left edge truncated to the right edge less one pixel rounded up.
        const int64_t c0 = left / target;
        const int64_t c1 = std::min(source - 1, (right + target - 1) / target - 1);
        axis->start[k] = static_cast<int>(c0);
        axis->count[k] = static_cast<int>(c1 - c0 + 1);
        axis->offset[k] = axis->covers.size();
        for (int64_t c = c0; c <= c1; c++) {
            const int64_t end = c == c1 ? right - c * target : target;
            const int64_t begin = c == c0 ? left - c * target : 0;
            axis->covers.push_back(static_cast<uint32_t>(end - begin));
        }
    }
}

// Byte offsets within a picture pixel of red, green, blue and alpha (alpha -1 when the
// picture has none); false when a colour is not a whole byte.
bool pictureBytes(const SDL_PixelFormat* format, int bytes[4]) {
    if (!channelBytes(format, bytes)) return false;
    bytes[3] = format->Amask ? channelByte(format->Amask) : -1;
    return !format->Amask || bytes[3] >= 0;
}

bool wholeByteTarget(const SDL_PixelFormat* format) {
    int bytes[CHANNELS];
    return channelBytes(format, bytes);
}

// The columns of an axis laid out for the inner loop: every target column covers `span`
// source pixels from its start (the most that any covers, made even where pixels go in
// pairs), those it does not cover with a cover of 0, and no span reaches past the picture.
// A loop of one length for all columns is what keeps the column sums fast: spans of 2 and
// 3 pixels in an unforeseeable order would cost a mispredicted branch in most columns.
struct Columns {
    int span = 1;
    std::vector<int> start;
    std::vector<uint32_t> covers; // span per column
    std::vector<uint32_t> pairs;  // with an even span: covers two by two, 16 bits each
};

// False when the picture is narrower than the span asked for.
bool padColumns(const Axis& axis, int source, bool evenSpan, Columns* columns) {
    int span = 1;
    for (int count : axis.count)
        span = std::max(span, count);
    if (evenSpan) span += span % 2;
    if (span > source) return false;
    const size_t n = axis.start.size();
    columns->span = span;
    columns->start.resize(n);
    columns->covers.assign(n * static_cast<size_t>(span), 0);
    for (size_t k = 0; k < n; k++) {
        const int start = std::min(axis.start[k], source - span);
        columns->start[k] = start;
        uint32_t* covers = &columns->covers[k * static_cast<size_t>(span)] + (axis.start[k] - start);
        for (int c = 0; c < axis.count[k]; c++)
            covers[c] = axis.covers[axis.offset[k] + static_cast<size_t>(c)];
    }
    if (evenSpan) {
        columns->pairs.resize(columns->covers.size() / 2);
        for (size_t k = 0; k < columns->pairs.size(); k++)
            columns->pairs[k] = columns->covers[2 * k] | columns->covers[2 * k + 1] << 16;
    }
    return true;
}

// The sums of one source row across the target columns: per column and byte of the pixel,
// each source pixel's byte times its covered part, a whole number of at most 255 x the
// picture's width.
void sumColumns(const Uint8* row, const Columns& columns, double* sums) {
    const size_t n = columns.start.size();
    const uint32_t* cover = columns.covers.data();
    for (size_t k = 0; k < n; k++, sums += PIXEL_BYTES) {
        const Uint8* pixel = row + static_cast<size_t>(columns.start[k]) * PIXEL_BYTES;
        uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (int c = 0; c < columns.span; c++, pixel += PIXEL_BYTES, cover++) {
            s0 += *cover * pixel[0];
            s1 += *cover * pixel[1];
            s2 += *cover * pixel[2];
            s3 += *cover * pixel[3];
        }
        sums[0] = s0;
        sums[1] = s1;
        sums[2] = s2;
        sums[3] = s3;
    }
}

#ifdef __SSE2__
// How far ahead of the column summed its row is asked for. A large picture comes from
// memory, not the caches: without asking ahead, each column waited for its pixels, and
// the thumbnails of a page of photographs took twice as long.
const int PREFETCH_DISTANCE = 2048;

// The same, two source pixels at a time: their bytes interleaved as 16-bit lanes, times
// their two covers, added pairwise. The span is even and every cover below 2^15.
void sumColumnsInPairs(const Uint8* row, const Columns& columns, double* sums) {
    const size_t n = columns.start.size();
    const int pairs = columns.span / 2;
    const uint32_t* cover = columns.pairs.data();
    const __m128i zero = _mm_setzero_si128();
    for (size_t k = 0; k < n; k++, sums += PIXEL_BYTES) {
        const Uint8* pixel = row + static_cast<size_t>(columns.start[k]) * PIXEL_BYTES;
        __m128i total = zero;
        // A hint only, never a read: an address past the picture is neither read nor made.
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(pixel) + PREFETCH_DISTANCE),
                     _MM_HINT_T0);
        int q = 0;
        // Four pixels a load: its first two interleaved in the low half of one unpacking
        // and its last two in that of the other, each pair times its covers as below.
        for (; q + 2 <= pairs; q += 2, pixel += 4 * PIXEL_BYTES, cover += 2) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel));
            const __m128i next = _mm_srli_si128(four, PIXEL_BYTES);
            const __m128i first = _mm_unpacklo_epi8(_mm_unpacklo_epi8(four, next), zero);
            const __m128i second = _mm_unpacklo_epi8(_mm_unpackhi_epi8(four, next), zero);
            total = _mm_add_epi32(total, _mm_madd_epi16(first, _mm_set1_epi32(static_cast<int>(cover[0]))));
            total = _mm_add_epi32(total, _mm_madd_epi16(second, _mm_set1_epi32(static_cast<int>(cover[1]))));
        }
        for (; q < pairs; q++, pixel += 2 * PIXEL_BYTES, cover++) {
            const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel));
            const __m128i words =
                _mm_unpacklo_epi8(_mm_unpacklo_epi8(two, _mm_srli_si128(two, PIXEL_BYTES)), zero);
            total = _mm_add_epi32(total, _mm_madd_epi16(words, _mm_set1_epi32(static_cast<int>(*cover))));
        }
        _mm_storeu_pd(sums, _mm_cvtepi32_pd(total));
        _mm_storeu_pd(sums + 2, _mm_cvtepi32_pd(_mm_srli_si128(total, 8)));
    }
}
#endif

// sums += weight x row (sums = weight x row when first), over count values.
void addRow(const double* row, double weight, bool first, double* sums, size_t count) {
    size_t j = 0;
#ifdef __SSE2__
    const __m128d w = _mm_set1_pd(weight);
    if (first) {
        for (; j + 2 <= count; j += 2)
            _mm_storeu_pd(sums + j, _mm_mul_pd(w, _mm_loadu_pd(row + j)));
    } else {
        for (; j + 2 <= count; j += 2)
            _mm_storeu_pd(sums + j, _mm_add_pd(_mm_loadu_pd(sums + j), _mm_mul_pd(w, _mm_loadu_pd(row + j))));
    }
#endif
    for (; j < count; j++)
        sums[j] = (first ? 0 : sums[j]) + weight * row[j];
}

// The n pixels of averages: each of the four sums (a whole number below 255 x area, held
// exactly) divided by the area and truncated, the bytes made 0xAARRGGBB by `bytes` (the
// picture's byte of red, green, blue and alpha, alpha -1 for none).
//
// The quotient comes from a multiplication by 1 / area, which is off the true one by less
// than 2^-44; the bias of 2^-32 lifts a whole average that came out a hair below its value
// back over it, and is too small to lift any other average over the next whole number, which
// lies at least 1 / area > 2^-30 above it.
void divideRow(const double* sums, size_t n, double reciprocal, const int bytes[4], Uint32* out) {
    const double bias = 0x1p-32;
    const bool argb =
        bytes[0] == 2 && bytes[1] == 1 && bytes[2] == 0 && bytes[3] == 3 && SDL_BYTEORDER == SDL_LIL_ENDIAN;
    for (size_t i = 0; i < n; i++, sums += PIXEL_BYTES) {
        Uint8 average[PIXEL_BYTES];
#ifdef __SSE2__
        const __m128d scale = _mm_set1_pd(reciprocal);
        const __m128d lift = _mm_set1_pd(bias);
        const __m128i low = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_loadu_pd(sums), scale), lift));
        const __m128i high = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_loadu_pd(sums + 2), scale), lift));
        __m128i four = _mm_unpacklo_epi64(low, high);
        four = _mm_packus_epi16(_mm_packs_epi32(four, four), four);
        const Uint32 packed = static_cast<Uint32>(_mm_cvtsi128_si32(four));
        if (argb) {
            out[i] = packed;
            continue;
        }
        memcpy(average, &packed, PIXEL_BYTES);
#else
        for (int k = 0; k < PIXEL_BYTES; k++)
            average[k] = static_cast<Uint8>(sums[k] * reciprocal + bias);
#endif
        const Uint32 alpha = bytes[3] < 0 ? 0xFF : average[bytes[3]];
        out[i] = alpha << 24 | Uint32(average[bytes[0]]) << 16 | Uint32(average[bytes[1]]) << 8 |
                 average[bytes[2]];
    }
}

// Whether averageScaled takes the picture: its colours are whole bytes (their offsets put
// into `bytes` as pictureBytes does) and it is small enough for the arithmetic there.
bool averageable(const SDL_Surface* picture, int bytes[4]) {
    return pictureBytes(picture->format, bytes) && static_cast<double>(picture->w) * picture->h < 0x1p30;
}

// The average colours of target pixels [i0, i1) x [e0, e1) of the picture drawn width x
// height, as 0xAARRGGBB (alpha 0xFF for a picture without alpha), into rows of `out`
// `stride` pixels apart. False when the picture's colours are not whole bytes, it is too
// large for the arithmetic below, or memory runs out; the picture must be locked.
//
// Each average is the exact area average, truncated. Counted in 1 / (width x height) of a
// source pixel, every cover is a whole number, so each sum is a whole number below
// 255 x (picture width x height), which double holds exactly; see divideRow for the rest.
bool averageScaled(SDL_Surface* picture, int64_t width, int64_t height, int64_t i0, int64_t i1, int64_t e0,
                   int64_t e1, Uint32* out, size_t stride) {
    int bytes[4];
    if (!averageable(picture, bytes)) return false;
    const double area = static_cast<double>(picture->w) * picture->h;
    const size_t n = static_cast<size_t>(i1 - i0);
    if (width == picture->w && height == picture->h) {
        // Every target pixel covers its own source pixel and nothing else: the average is
        // the pixel.
        for (int64_t e = e0; e < e1; e++) {
            const Uint8* row =
                static_cast<const Uint8*>(picture->pixels) + static_cast<size_t>(e) * picture->pitch;
            Uint32* target = out + static_cast<size_t>(e - e0) * stride;
            for (size_t i = 0; i < n; i++) {
                const Uint8* pixel = row + (static_cast<size_t>(i0) + i) * PIXEL_BYTES;
                const Uint32 alpha = bytes[3] < 0 ? 0xFF : pixel[bytes[3]];
                target[i] = alpha << 24 | Uint32(pixel[bytes[0]]) << 16 | Uint32(pixel[bytes[1]]) << 8 |
                            pixel[bytes[2]];
            }
        }
        return true;
    }
    Axis columnAxis, rows;
    makeAxis(picture->w, width, i0, i1, &columnAxis);
    makeAxis(picture->h, height, e0, e1, &rows);
    Columns columns;
    bool inPairs = false;
#ifdef __SSE2__
    inPairs = picture->w < 0x8000 && padColumns(columnAxis, picture->w, true, &columns);
#endif
    if (!inPairs) padColumns(columnAxis, picture->w, false, &columns);
    // The column sums of one source row serve every target row that covers it. Target rows
    // advance through the source rows and two neighbours share at most their edge rows, so
    // the sums of the two source rows used last are kept.
    const size_t slotSize = n * PIXEL_BYTES;
    std::unique_ptr<double[]> kept(new (std::nothrow) double[slotSize * 2]);
    std::unique_ptr<double[]> sums(new (std::nothrow) double[slotSize]);
    if (!kept || !sums) return false;
    int keptRow[2] = {-1, -1};
    int recent = 0;

    const Uint8* pixels = static_cast<const Uint8*>(picture->pixels);
    for (size_t e = 0; e < rows.start.size(); e++) {
        const uint32_t* cover = &rows.covers[rows.offset[e]];
        for (int k = 0; k < rows.count[e]; k++) {
            const int r = rows.start[e] + k;
            int slot = keptRow[0] == r ? 0 : keptRow[1] == r ? 1 : -1;
            if (slot < 0) {
                slot = 1 - recent;
                const Uint8* row = pixels + static_cast<size_t>(r) * picture->pitch;
                double* rowSums = kept.get() + static_cast<size_t>(slot) * slotSize;
#ifdef __SSE2__
                if (inPairs)
                    sumColumnsInPairs(row, columns, rowSums);
                else
#endif
                    sumColumns(row, columns, rowSums);
                keptRow[slot] = r;
            }
            recent = slot;
            const double* columnSums = kept.get() + static_cast<size_t>(slot) * slotSize;
            addRow(columnSums, cover[k], k == 0, sums.get(), slotSize);
        }
        divideRow(sums.get(), n, 1.0 / area, bytes, out + e * stride);
    }
    return true;
}

// Blends `count` averaged pixels (0xAARRGGBB) over a run of target pixels: each channel
// becomes trunc(w x average + (1 - w) x target) with w = alpha / 255 x surfaceAlpha / 255,
// computed over 255 x 255 so that no truncation goes astray. The target's fourth byte is
// cleared as every written pixel's is.
void blendRun(const Uint32* averaged, Uint32* target, size_t count, Uint32 surfaceAlpha,
              const SDL_PixelFormat* format) {
    const Uint32 full = 255 * 255;
    const Uint8 rs = format->Rshift, gs = format->Gshift, bs = format->Bshift;
    const Uint32 colours = format->Rmask | format->Gmask | format->Bmask;
    size_t i = 0;
#ifdef __SSE2__
    if (surfaceAlpha == 255 && rs == 16 && gs == 8 && bs == 0) {
        // The usual case, four pixels at a time in 16-bit lanes. With the surface opaque the
        // weight is alpha x 255, and the channel trunc((alpha x a + (255 - alpha) x t) / 255),
        // a quotient of at most 65025 that (x + 1 + (x >> 8)) >> 8 gives exactly.
        const __m128i zero = _mm_setzero_si128();
        const __m128i ones = _mm_set1_epi16(1);
        const __m128i opaque = _mm_set1_epi16(255);
        const __m128i keep = _mm_set1_epi32(0x00FFFFFF);
        for (; i + 4 <= count; i += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(averaged + i));
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i));
            __m128i half[2];
            for (int h = 0; h < 2; h++) {
                const __m128i aw = h ? _mm_unpackhi_epi8(a, zero) : _mm_unpacklo_epi8(a, zero);
                const __m128i tw = h ? _mm_unpackhi_epi8(t, zero) : _mm_unpacklo_epi8(t, zero);
                const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(aw, _MM_SHUFFLE(3, 3, 3, 3)),
                                                          _MM_SHUFFLE(3, 3, 3, 3));
                const __m128i x = _mm_add_epi16(_mm_mullo_epi16(aw, alpha),
                                                _mm_mullo_epi16(tw, _mm_sub_epi16(opaque, alpha)));
                half[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, ones), _mm_srli_epi16(x, 8)), 8);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i),
                             _mm_and_si128(_mm_packus_epi16(half[0], half[1]), keep));
        }
    }
#endif
    for (; i < count; i++) {
        const Uint32 a = averaged[i];
        const Uint32 weight = (a >> 24) * surfaceAlpha;
        const Uint32 p = target[i];
        if (weight == 0) {
            target[i] = p & colours;
        } else if (weight == full) {
            target[i] = (a >> 16 & 0xFF) << rs | (a >> 8 & 0xFF) << gs | (a & 0xFF) << bs;
        } else {
            const Uint32 rest = full - weight;
            const Uint32 r = ((a >> 16 & 0xFF) * weight + (p >> rs & 0xFF) * rest) / full;
            const Uint32 g = ((a >> 8 & 0xFF) * weight + (p >> gs & 0xFF) * rest) / full;
            const Uint32 b = ((a & 0xFF) * weight + (p >> bs & 0xFF) * rest) / full;
            target[i] = r << rs | g << gs | b << bs;
        }
    }
}

// The target pixels [i0, i1) x [e0, e1) of a picture drawn at (x, y), limited to the
// target's clip rectangle; false when none is left.
bool visiblePart(const SDL_Surface* target, int x, int y, int64_t width, int64_t height, int64_t* i0,
                 int64_t* i1, int64_t* e0, int64_t* e1) {
    // The clip rectangle keeps a picture scaled in the article page from spilling over the
    // bars round the page (text and copied pictures are clipped there too); without a region
    // it is the whole target. 64-bit: x + width can pass the range of int.
    const SDL_Rect& clip = target->clip_rect;
    *i0 = std::max<int64_t>(0, static_cast<int64_t>(clip.x) - x);
    *e0 = std::max<int64_t>(0, static_cast<int64_t>(clip.y) - y);
    *i1 = std::min<int64_t>(width, static_cast<int64_t>(clip.x) + clip.w - x);
    *e1 = std::min<int64_t>(height, static_cast<int64_t>(clip.y) + clip.h - y);
    return *i0 < *i1 && *e0 < *e1;
}

// Blends the averages of target pixels [i0, i1) x [e0, e1), whose first lies at `averaged`
// and whose rows lie `stride` apart, over the target with the picture drawn at (x, y). The
// target must be locked.
void blendRows(const Uint32* averaged, size_t stride, const SDL_Surface* picture, SDL_Surface* target, int x,
               int y, int64_t i0, int64_t i1, int64_t e0, int64_t e1) {
    const size_t n = static_cast<size_t>(i1 - i0);
    for (int64_t e = e0; e < e1; e++, averaged += stride) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(target->pixels) +
                                                static_cast<size_t>(y + e) * target->pitch);
        blendRun(averaged, row + (x + i0), n, picture->format->alpha, target->format);
    }
}

// The blend, pixel by pixel through averageArea: for pictures whose colours are not whole
// bytes, which create_image never makes.
void stretchBlitAnyFormat(SDL_Surface* picture, SDL_Surface* target, int x, int y, int64_t width,
                          int64_t height, int64_t i0, int64_t i1, int64_t e0, int64_t e1) {
    const long double sx = static_cast<long double>(picture->w) / width;
    const long double sy = static_cast<long double>(picture->h) / height;
    const long double surfaceAlpha = picture->format->alpha / 255.0L;
    SDL_PixelFormat* pf = picture->format;
    SDL_PixelFormat* tf = target->format;
    for (int64_t e = e0; e < e1; e++) {
        for (int64_t i = i0; i < i1; i++) {
            const Uint32 average = averageArea(picture, sx * i, sy * e, sx * (i + 1), sy * (e + 1));
            Uint8 r, g, b, a;
            SDL_GetRGBA(average, pf, &r, &g, &b, &a);
            const long double weight = (a / 255.0L) * surfaceAlpha;
            const int tx = static_cast<int>(x + i);
            const int ty = static_cast<int>(y + e);
            Uint8 br, bg, bb;
            SDL_GetRGB(pixelAt(target, tx, ty), tf, &br, &bg, &bb);
            const Uint32 nr = static_cast<Uint32>(floorToInt(weight * r + (1 - weight) * br)) & 0xFF;
            const Uint32 ng = static_cast<Uint32>(floorToInt(weight * g + (1 - weight) * bg)) & 0xFF;
            const Uint32 nb = static_cast<Uint32>(floorToInt(weight * b + (1 - weight) * bb)) & 0xFF;
            setPixel(target, tx, ty, (nr << tf->Rshift) | (ng << tf->Gshift) | (nb << tf->Bshift));
        }
    }
}

} // namespace

void stretchBlit(SDL_Surface* picture, SDL_Surface* target, int x, int y, int width, int height) {
    if (!is32Bit(picture) || !is32Bit(target) || width < 1 || height < 1) return;
    // Only the part of the rectangle that lies inside the target's clip rectangle costs
    // anything, however large the rectangle asked for.
    int64_t i0, i1, e0, e1;
    if (!visiblePart(target, x, y, width, height, &i0, &i1, &e0, &e1)) return;
    PixelLock pictureLock(picture);
    PixelLock targetLock(target);
    if (!pictureLock.ok() || !targetLock.ok()) return;
    if (wholeByteTarget(target->format)) {
        // The visible part is at most the target's size.
        const size_t n = static_cast<size_t>(i1 - i0);
        std::unique_ptr<Uint32[]> averaged(new (std::nothrow) Uint32[n * static_cast<size_t>(e1 - e0)]);
        if (averaged && averageScaled(picture, width, height, i0, i1, e0, e1, averaged.get(), n)) {
            blendRows(averaged.get(), n, picture, target, x, y, i0, i1, e0, e1);
            return;
        }
    }
    stretchBlitAnyFormat(picture, target, x, y, width, height, i0, i1, e0, e1);
}

namespace {

// Each row of a kept size holds one run of averaged columns, [first, last).
const uint64_t ROW_RECORD_PIXELS = 2;

// What a row holding the run [first, last) lacks of the columns [i0, i1): up to two pieces,
// left and right of the run (empty pieces as [0, 0)), and the run it holds once they are
// averaged. A run apart from the columns asked for is given up for them, so that a row
// never holds two.
struct Missing {
    int64_t left0 = 0, left1 = 0, right0 = 0, right1 = 0;
    int64_t first = 0, last = 0;
    bool samePieces(const Missing& other) const {
        return left0 == other.left0 && left1 == other.left1 && right0 == other.right0 &&
               right1 == other.right1;
    }
};

Missing missingColumns(int first, int last, int64_t i0, int64_t i1) {
    Missing missing;
    missing.first = i0;
    missing.last = i1;
    if (first < last && i0 <= last && first <= i1) {
        missing.first = std::min<int64_t>(i0, first);
        missing.last = std::max<int64_t>(i1, last);
        if (i0 < first) {
            missing.left0 = i0;
            missing.left1 = std::min<int64_t>(i1, first);
        }
        if (i1 > last) {
            missing.right0 = std::max<int64_t>(i0, last);
            missing.right1 = i1;
        }
    } else {
        missing.left0 = i0;
        missing.left1 = i1;
    }
    return missing;
}

// Whether a record of the kept or refused sizes is of the picture drawn width x height.
template <typename Record>
bool isSize(const Record& record, const SDL_Surface* picture, int width, int height) {
    return record.picture == picture && record.width == width && record.height == height;
}

} // namespace

void ScaledPictures::draw(SDL_Surface* picture, SDL_Surface* target, int x, int y, int width, int height) {
    if (!is32Bit(picture) || !is32Bit(target) || width < 1 || height < 1) return;
    int64_t i0, i1, e0, e1;
    if (!visiblePart(target, x, y, width, height, &i0, &i1, &e0, &e1)) return;
    int bytes[4];
    Entry* entry = averageable(picture, bytes) && wholeByteTarget(target->format)
                       ? kept(picture, width, height)
                       : nullptr;
    if (entry) {
        PixelLock pictureLock(picture);
        PixelLock targetLock(target);
        if (!pictureLock.ok() || !targetLock.ok()) return;
        if (average(*entry, picture, i0, i1, e0, e1)) {
            const size_t stride = static_cast<size_t>(width);
            blendRows(entry->pixels.get() + static_cast<size_t>(e0) * stride + static_cast<size_t>(i0),
                      stride, picture, target, x, y, i0, i1, e0, e1);
            return;
        }
        drop(static_cast<size_t>(entry - _entries.data()));
    }
    stretchBlit(picture, target, x, y, width, height);
}

bool ScaledPictures::average(Entry& entry, SDL_Surface* picture, int64_t i0, int64_t i1, int64_t e0,
                             int64_t e1) {
    const size_t stride = static_cast<size_t>(entry.width);
    // Neighbouring rows that lack the same columns are averaged together, so that the column
    // sums of each source row serve all of them: while a page scrolls, the rows shown before
    // lack nothing and the rows newly shown lack the same columns.
    for (int64_t e = e0; e < e1;) {
        const Missing missing = missingColumns(entry.rows[e].first, entry.rows[e].last, i0, i1);
        int64_t end = e + 1;
        while (end < e1 &&
               missingColumns(entry.rows[end].first, entry.rows[end].last, i0, i1).samePieces(missing))
            end++;
        const int64_t pieces[2][2] = {{missing.left0, missing.left1}, {missing.right0, missing.right1}};
        for (const int64_t* piece : pieces) {
            if (piece[0] < piece[1] &&
                !averageScaled(picture, entry.width, entry.height, piece[0], piece[1], e, end,
                               entry.pixels.get() + static_cast<size_t>(e) * stride +
                                   static_cast<size_t>(piece[0]),
                               stride))
                return false;
        }
        for (; e < end; e++) {
            const Missing done = missingColumns(entry.rows[e].first, entry.rows[e].last, i0, i1);
            entry.rows[e] = Run{static_cast<int>(done.first), static_cast<int>(done.last)};
        }
    }
    return true;
}

ScaledPictures::Entry* ScaledPictures::kept(SDL_Surface* picture, int width, int height) {
    const unsigned long long now = ++_clock;
    for (Entry& entry : _entries) {
        if (isSize(entry, picture, width, height)) {
            entry.lastDrawn = now;
            return &entry;
        }
    }
    const uint64_t cost = (static_cast<uint64_t>(width) + ROW_RECORD_PIXELS) * static_cast<uint64_t>(height);
    if (cost > _budget) return nullptr;
    // Only sizes not drawn since this one was last drawn may make way for it; the others
    // were drawn with it, on the same page as far as anything here can tell. A size never
    // drawn before pushes out nothing: it is kept from its next draw, when sizes of an
    // earlier page show themselves as not drawn since.
    const auto refusal = std::find_if(_refused.begin(), _refused.end(), [&](const Drawn& drawn) {
        return isSize(drawn, picture, width, height);
    });
    const unsigned long long since = refusal == _refused.end() ? 0 : refusal->when;
    uint64_t left = _kept;
    size_t count = _entries.size();
    for (const Entry& entry : _entries) {
        if (entry.lastDrawn < since) {
            left -= costOf(entry);
            count--;
        }
    }
    if (left + cost > _budget || count >= MAX_SIZES) {
        if (refusal != _refused.end())
            refusal->when = now;
        else
            remember(Drawn{picture, width, height, now});
        return nullptr;
    }
    while (_kept + cost > _budget || _entries.size() >= MAX_SIZES) {
        size_t oldest = 0;
        for (size_t k = 1; k < _entries.size(); k++)
            if (_entries[k].lastDrawn < _entries[oldest].lastDrawn) oldest = k;
        drop(oldest);
    }
    // The averages are left unset, the runs empty: a draw averages what it shows.
    std::unique_ptr<Uint32[]> pixels(new (std::nothrow)
                                         Uint32[static_cast<size_t>(width) * static_cast<size_t>(height)]);
    std::unique_ptr<Run[]> rows(new (std::nothrow) Run[static_cast<size_t>(height)]());
    if (!pixels || !rows) return nullptr;
    if (refusal != _refused.end()) _refused.erase(refusal);
    _entries.push_back(Entry{picture, width, height, std::move(pixels), std::move(rows), now});
    _kept += static_cast<size_t>(cost);
    return &_entries.back();
}

void ScaledPictures::remember(const Drawn& refusal) {
    if (_refused.size() < MAX_SIZES) {
        _refused.push_back(refusal);
        return;
    }
    size_t oldest = 0;
    for (size_t k = 1; k < _refused.size(); k++)
        if (_refused[k].when < _refused[oldest].when) oldest = k;
    _refused[oldest] = refusal;
}

void ScaledPictures::forget(SDL_Surface* picture) {
    for (size_t k = _entries.size(); k-- > 0;)
        if (_entries[k].picture == picture) drop(k);
    _refused.erase(std::remove_if(_refused.begin(), _refused.end(),
                                  [&](const Drawn& drawn) { return drawn.picture == picture; }),
                   _refused.end());
}

size_t ScaledPictures::costOf(const Entry& entry) {
    static_assert(sizeof(Run) == ROW_RECORD_PIXELS * PIXEL_BYTES, "a row's record costs two pixels");
    return (static_cast<size_t>(entry.width) + ROW_RECORD_PIXELS) * static_cast<size_t>(entry.height);
}

void ScaledPictures::drop(size_t index) {
    _kept -= costOf(_entries[index]);
    if (index + 1 < _entries.size()) _entries[index] = std::move(_entries.back());
    _entries.pop_back();
}

bool fadePrepare(SDL_Surface* to, SDL_Surface* from) {
    if (!fadeable(to, from)) return false;
    const int width = to->w;
    const int height = to->h;
    if (!fadeBuffer.differences || fadeBuffer.width != width || fadeBuffer.height != height) {
        delete[] fadeBuffer.differences;
        fadeBuffer = FadeBuffer();
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * PIXEL_BYTES;
        fadeBuffer.differences = new (std::nothrow) int16_t[count]();
        if (!fadeBuffer.differences) return false;
        fadeBuffer.width = width;
        fadeBuffer.height = height;
    }
    int fromBytes[CHANNELS];
    channelBytes(from->format, fromBytes);
    PixelLock toLock(to);
    PixelLock fromLock(from);
    if (!toLock.ok() || !fromLock.ok()) return false;
    int16_t* difference = fadeBuffer.differences;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            Uint8 f[CHANNELS], t[CHANNELS];
            SDL_GetRGB(pixelAt(from, x, y), from->format, &f[0], &f[1], &f[2]);
            SDL_GetRGB(pixelAt(to, x, y), to->format, &t[0], &t[1], &t[2]);
            for (int c = 0; c < CHANNELS; c++)
                difference[fromBytes[c]] = static_cast<int16_t>(f[c] - t[c]);
            difference += PIXEL_BYTES;
        }
    }
    return true;
}

void fadeStep(SDL_Surface* to, SDL_Surface* from, int weight) {
    if (!fadeable(to, from) || !fadeBuffer.differences || fadeBuffer.width != to->w ||
        fadeBuffer.height != to->h)
        return;
    weight = std::max(0, std::min(weight, 256));
    int toBytes[CHANNELS];
    int fromBytes[CHANNELS];
    channelBytes(to->format, toBytes);
    channelBytes(from->format, fromBytes);
    const bool same = toBytes[0] == fromBytes[0] && toBytes[1] == fromBytes[1] && toBytes[2] == fromBytes[2];
    const Uint32 keepMask = ~(from->format->Rmask | from->format->Gmask | from->format->Bmask);
    PixelLock toLock(to);
    PixelLock fromLock(from);
    if (!toLock.ok() || !fromLock.ok()) return;
    const int width = to->w;
    const size_t rowDifferences = static_cast<size_t>(width) * PIXEL_BYTES;
    for (int y = 0; y < to->h; y++) {
        const Uint8* toRow = static_cast<const Uint8*>(to->pixels) + static_cast<size_t>(y) * to->pitch;
        Uint8* fromRow = static_cast<Uint8*>(from->pixels) + static_cast<size_t>(y) * from->pitch;
        const int16_t* difference = fadeBuffer.differences + y * rowDifferences;
        if (same)
            fadeRowSameLayout(toRow, fromRow, difference, width, weight, keepMask);
        else
            fadeRowAnyLayout(toRow, fromRow, difference, width, weight, toBytes, fromBytes);
    }
}

void fade(SDL_Surface* fadeTo, SDL_Surface* fadeFrom, Uint32 duration) {
    WIN_ASSERT(fadeTo != NULL);
    WIN_ASSERT(fadeFrom != NULL);
    WIN_ASSERT(fadeTo->w == fadeFrom->w && fadeTo->h == fadeFrom->h);
    if (!fadeTo || !fadeFrom || fadeTo->w != fadeFrom->w || fadeTo->h != fadeFrom->h) return;
    if (!fadePrepare(fadeTo, fadeFrom)) {
        // A format the passes cannot step through, or no memory for the differences: the
        // fade's end state at once.
        SDL_BlitSurface(fadeTo, nullptr, fadeFrom, nullptr);
        updateIfScreen(fadeFrom);
        return;
    }
    const Uint32 start = SDL_GetTicks();
    Uint32 now = start;
    for (;;) {
        Uint32 elapsed = now - start;
        bool last = false;
        if (elapsed >= duration) {
            elapsed = duration;
            last = true;
        }
        const float t = duration == 0 ? 1.0f : static_cast<float>(elapsed) / static_cast<float>(duration);
        const int weight = static_cast<int>((1.0 - t) * 256.0);
        fadeStep(fadeTo, fadeFrom, weight);
        updateIfScreen(fadeFrom);
        if (last) break;
        now = SDL_GetTicks();
    }
}
