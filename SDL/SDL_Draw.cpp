// Area-averaged stretching and the cross-fade: see SDL_Draw.h.
#include "SDL_Draw.h"

#include "WinAssert.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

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

void stretchBlit(SDL_Surface* picture, SDL_Surface* target, int x, int y, int width, int height) {
    if (!is32Bit(picture) || !is32Bit(target) || width < 1 || height < 1) return;
    const long double sx = static_cast<long double>(picture->w) / width;
    const long double sy = static_cast<long double>(picture->h) / height;
    const long double surfaceAlpha = picture->format->alpha / 255.0L;
    const SDL_PixelFormat* pf = picture->format;
    const SDL_PixelFormat* tf = target->format;

    // Only the part of the rectangle that lies inside the target's clip rectangle costs
    // anything, however large the rectangle asked for. The clip rectangle keeps a picture
    // scaled in the article page from spilling over the bars round the page (text and
    // copied pictures are clipped there too); without a region it is the whole target.
    // 64-bit: x + width can pass the range of int.
    const SDL_Rect& clip = target->clip_rect;
    const int64_t i0 = std::max<int64_t>(0, static_cast<int64_t>(clip.x) - x);
    const int64_t e0 = std::max<int64_t>(0, static_cast<int64_t>(clip.y) - y);
    const int64_t i1 = std::min<int64_t>(width, static_cast<int64_t>(clip.x) + clip.w - x);
    const int64_t e1 = std::min<int64_t>(height, static_cast<int64_t>(clip.y) + clip.h - y);
    if (i0 >= i1 || e0 >= e1) return;

    PixelLock pictureLock(picture);
    PixelLock targetLock(target);
    if (!pictureLock.ok() || !targetLock.ok()) return;
    // Row by row, so that both surfaces are read along their rows; each target pixel is
    // computed from its own source rectangle alone, so the order changes nothing else.
    for (int64_t e = e0; e < e1; e++) {
        for (int64_t i = i0; i < i1; i++) {
            const Uint32 average = averageArea(picture, sx * i, sy * e, sx * (i + 1), sy * (e + 1));
            Uint8 r, g, b, a;
            SDL_GetRGBA(average, const_cast<SDL_PixelFormat*>(pf), &r, &g, &b, &a);
            const long double weight = (a / 255.0L) * surfaceAlpha;
            const int tx = static_cast<int>(x + i);
            const int ty = static_cast<int>(y + e);
            Uint8 br, bg, bb;
            SDL_GetRGB(pixelAt(target, tx, ty), const_cast<SDL_PixelFormat*>(tf), &br, &bg, &bb);
            // Both terms are at least 0 and together at most 255: the floor is the truncation.
            const Uint32 nr = static_cast<Uint32>(floorToInt(weight * r + (1 - weight) * br)) & 0xFF;
            const Uint32 ng = static_cast<Uint32>(floorToInt(weight * g + (1 - weight) * bg)) & 0xFF;
            const Uint32 nb = static_cast<Uint32>(floorToInt(weight * b + (1 - weight) * bb)) & 0xFF;
            setPixel(target, tx, ty, (nr << tf->Rshift) | (ng << tf->Gshift) | (nb << tf->Bshift));
        }
    }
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
