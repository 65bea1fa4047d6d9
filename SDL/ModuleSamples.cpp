// The header walks of IT, XM and S3M modules, down to their sample headers, and of IT
// modules through their patterns' rows. Offsets and counts come from the module, so every
// read is checked against its end, and the counts are held to what DUMB itself accepts:
// the walk is linear in the headers, and the rows' walk in the module's bytes.
#include "ModuleSamples.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

uint32_t le16(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0] | bytes[1] << 8);
}

uint32_t le32(const uint8_t* bytes) {
    return le16(bytes) | le16(bytes + 2) << 16;
}

bool signatureAt(ModuleBytes& bytes, int64_t offset, const char* signature) {
    uint8_t found[20];
    const int32_t length = static_cast<int32_t>(strlen(signature));
    return bytes.read(offset, found, length) && memcmp(found, signature, static_cast<size_t>(length)) == 0;
}

// A sample's decoded bytes: 32-bit lengths are taken unsigned, as DUMB on a 64-bit
// system takes them.
int64_t decoded(uint32_t frames, bool sixteenBit, bool stereo) {
    return static_cast<int64_t>(frames) * (stereo ? 2 : 1) * (sixteenBit ? 2 : 1);
}

// DUMB reads no module with more of these.
const uint32_t MAX_SAMPLES = 256;
const uint32_t MAX_PATTERNS = 256;
const uint32_t MAX_XM_INSTRUMENTS = 128;
const uint32_t MAX_XM_SAMPLES_PER_INSTRUMENT = 16;

// IT and S3M: a header with the number of orders and of entries in the tables after
// them, the orders (a byte each), then tables of the offsets of headers. In IT the
// instruments' table comes first, then the samples'; in S3M every instrument holds a
// sample. A sample's header gives its length in frames, its flags, its loops and where
// its data lies, which these say where to find.
struct SampleData {
    int at; // the offset of the data, in bytes as the table's entries
    int bytes;
    uint8_t loop; // flags of a loop and of a sustain loop (0: none), and where they lie
    int loopStartAt;
    int loopEndAt;
    uint8_t sustain;
    int sustainStartAt;
    int sustainEndAt;
    bool stereoHalved; // a stereo sample's length and loops count the frames of both channels
};

struct TableFormat {
    const char* signature;
    int signatureAt;
    int headerBytes;
    int ordersAt;
    int skippedAt;  // the number of entries before the samples' (IT's instruments), or -1
    int samplesAt;  // the number of the samples' entries
    int entryBytes; // 4: an offset in bytes; 2: one in paragraphs of 16 bytes
    int existsAt;   // the byte whose bits in exists say a sample is there
    uint8_t exists;
    int lengthAt;
    int flagsAt; // the byte whose bits say 16-bit and stereo
    uint8_t sixteenBit;
    uint8_t stereo;
    uint8_t compressed; // 0: the format has no compressed samples
    SampleData data;
};

// IT's sample flags: bit 0 a sample is there, bit 1 16-bit, bit 2 stereo, bit 3
// compressed, bit 4 a loop, bit 5 a sustain loop. An S3M instrument of a type (its first
// byte) other than 0 holds a sample, whose flags have bit 0 for a loop, bit 1 for stereo
// and bit 2 for 16-bit; its data lies at a paragraph (DUMB takes the low 16 bits of it).
const SampleData IT_DATA = {0x48, 4, 0x10, 0x34, 0x38, 0x20, 0x40, 0x44, true};
const SampleData S3M_DATA = {0x0E, 2, 1, 0x14, 0x18, 0, 0, 0, false};
const TableFormat IT_FORMAT = {IT_SIGNATURE, 0,    0xC0, 0x20, 0x22, 0x24,   4, 0x12, 1,
                               0x30,         0x12, 2,    4,    8,    IT_DATA};
const TableFormat S3M_FORMAT = {
    S3M_SIGNATURE, S3M_SIGNATURE_OFFSET, 0x60, 0x20, -1, 0x22, 2, 0x00, 0xFF, 0x10, 0x1F, 4, 2, 0, S3M_DATA};
const int TABLE_HEADER_BYTES = 0xC0;  // the larger header
const int SAMPLE_HEADER_BYTES = 0x4C; // to the end of either's fields
// Frames of a compressed IT sample's block, of 8 and of 16 bits; each block starts with
// a 16-bit length.
const int64_t COMPRESSED_BLOCK_FRAMES_8 = 0x8000;
const int64_t COMPRESSED_BLOCK_FRAMES_16 = 0x4000;
const int64_t COMPRESSED_BLOCK_LENGTH_BYTES = 2;

// The bytes DUMB reads of a sample's data: of the frames up to the end of its loop, where
// it cuts a looped sample, or of its sustain loop when that ends later.
int64_t storedBytes(const uint8_t* sample, const TableFormat& format) {
    const uint8_t flags = sample[format.flagsAt];
    const bool stereo = (flags & format.stereo) != 0;
    const bool sixteenBit = (flags & format.sixteenBit) != 0;
    const int shift = format.data.stereoHalved && stereo ? 1 : 0;
    int64_t frames = le32(sample + format.lengthAt) >> shift;
    const uint32_t loopStart = le32(sample + format.data.loopStartAt) >> shift;
    const uint32_t loopEnd = le32(sample + format.data.loopEndAt) >> shift;
    const bool loop = (flags & format.data.loop) && loopEnd <= frames && loopStart < loopEnd;
    if (loop) frames = loopEnd;
    if (loop && format.data.sustain && (flags & format.data.sustain)) {
        const uint32_t sustainStart = le32(sample + format.data.sustainStartAt) >> shift;
        const uint32_t sustainEnd = le32(sample + format.data.sustainEndAt) >> shift;
        const uint32_t length = le32(sample + format.lengthAt) >> shift;
        if (sustainEnd <= length && sustainStart < sustainEnd && sustainEnd >= loopEnd) frames = sustainEnd;
    }
    const int64_t values = frames * (stereo ? 2 : 1);
    if (flags & format.compressed) {
        const int64_t block = sixteenBit ? COMPRESSED_BLOCK_FRAMES_16 : COMPRESSED_BLOCK_FRAMES_8;
        return (values + block - 1) / block * COMPRESSED_BLOCK_LENGTH_BYTES;
    }
    return values * (sixteenBit ? 2 : 1);
}

ModuleSamples tableSamples(ModuleBytes& bytes, const TableFormat& format) {
    ModuleSamples found;
    uint8_t header[TABLE_HEADER_BYTES];
    if (!signatureAt(bytes, format.signatureAt, format.signature) ||
        !bytes.read(0, header, format.headerBytes))
        return found;
    const uint32_t skipped = format.skippedAt < 0 ? 0 : le16(header + format.skippedAt);
    const uint32_t samples = le16(header + format.samplesAt);
    if (skipped > MAX_SAMPLES || samples > MAX_SAMPLES) return found;
    const int64_t table =
        format.headerBytes + le16(header + format.ordersAt) + int64_t(format.entryBytes) * skipped;
    for (uint32_t i = 0; i < samples; i++) {
        uint8_t entry[4];
        if (!bytes.read(table + int64_t(format.entryBytes) * i, entry, format.entryBytes)) break;
        const int64_t offset = format.entryBytes == 4 ? int64_t(le32(entry)) : int64_t(le16(entry)) * 16;
        uint8_t sample[SAMPLE_HEADER_BYTES];
        if (!bytes.read(offset, sample, SAMPLE_HEADER_BYTES)) continue;
        const uint8_t flags = sample[format.flagsAt];
        if (!(sample[format.existsAt] & format.exists)) continue;
        found.decodedBytes += decoded(le32(sample + format.lengthAt), (flags & format.sixteenBit) != 0,
                                      (flags & format.stereo) != 0);
        if ((flags & format.compressed) && (flags & format.stereo)) found.compressedStereo = true;
        const int64_t stored = storedBytes(sample, format);
        const int64_t data = format.data.bytes == 4 ? int64_t(le32(sample + format.data.at))
                                                    : int64_t(le16(sample + format.data.at)) * 16;
        if (stored > 0) found.storedEnd = std::max(found.storedEnd, data + stored);
    }
    return found;
}

// XM: the header, whose size field (at 60) counts from itself; the patterns, each a
// header that gives its own size and that of the packed data after it; then the
// instruments, each a header that gives its size, its number of samples and the size of
// a sample header, followed by the sample headers and then the samples' data. A sample's
// length is in bytes, which is what DUMB takes for it decoded and reads of it.
const int XM_HEADER_BYTES = 80;
const int XM_HEADER_SIZE = 60;
const int XM_PATTERNS = 70;
const int XM_INSTRUMENTS = 72;
const int XM_PATTERN_HEADER_BYTES = 9;
const int XM_PATTERN_DATA_SIZE = 7;
const int XM_INSTRUMENT_SAMPLES = 27;
const int XM_INSTRUMENT_HEADER_BYTES = 33; // to the sample header size, when there are samples
const int XM_SAMPLE_HEADER_SIZE = 29;

ModuleSamples xmSamples(ModuleBytes& bytes) {
    ModuleSamples found;
    uint8_t header[XM_HEADER_BYTES];
    if (!signatureAt(bytes, 0, XM_SIGNATURE) || !bytes.read(0, header, XM_HEADER_BYTES)) return found;
    const uint32_t patterns = le16(header + XM_PATTERNS);
    const uint32_t instruments = le16(header + XM_INSTRUMENTS);
    if (patterns > MAX_PATTERNS || instruments > MAX_XM_INSTRUMENTS) return found;
    int64_t at = XM_HEADER_SIZE + int64_t(le32(header + XM_HEADER_SIZE));
    for (uint32_t i = 0; i < patterns; i++) {
        uint8_t pattern[XM_PATTERN_HEADER_BYTES];
        if (!bytes.read(at, pattern, XM_PATTERN_HEADER_BYTES)) return found;
        at += int64_t(le32(pattern)) + le16(pattern + XM_PATTERN_DATA_SIZE);
    }
    for (uint32_t i = 0; i < instruments; i++) {
        uint8_t instrument[XM_INSTRUMENT_HEADER_BYTES];
        if (!bytes.read(at, instrument, XM_INSTRUMENT_SAMPLES + 2)) break;
        const uint32_t samples = le16(instrument + XM_INSTRUMENT_SAMPLES);
        if (samples > MAX_XM_SAMPLES_PER_INSTRUMENT) break;
        // Whatever the header's size, DUMB reads the sample headers where it says they start.
        const int64_t sampleHeaders = at + le32(instrument);
        if (samples == 0) {
            at = sampleHeaders;
            continue;
        }
        if (!bytes.read(at, instrument, XM_INSTRUMENT_HEADER_BYTES)) break;
        const int64_t sampleHeaderBytes = le32(instrument + XM_SAMPLE_HEADER_SIZE);
        int64_t data = 0;
        for (uint32_t j = 0; j < samples; j++) {
            uint8_t length[4];
            if (!bytes.read(sampleHeaders + j * sampleHeaderBytes, length, 4)) return found;
            found.decodedBytes += le32(length);
            data += le32(length);
        }
        at = sampleHeaders + samples * sampleHeaderBytes + data;
        found.storedEnd = at;
    }
    return found;
}

// IT patterns: the table of their offsets follows the samples' (0: an empty pattern).
// A pattern is a header of its packed length, its rows and four unused bytes, then the
// packed rows. DUMB reads the patterns, the samples and the instruments in the order its
// qsort gives their offsets and fails the module at one that starts before the end of
// what it read last. That order is not always the offsets' own: its comparison keeps
// only an int of two offsets' difference, so an offset 2 GiB past another sorts before
// it, and DUMB may read a pattern that overlaps one it would otherwise have failed on.
// So every pattern in the file is walked, whatever the order and the overlaps.
const int IT_PATTERNS = 0x26;
const int IT_PATTERN_HEADER_BYTES = 8;
const int IT_CHANNELS = 64;
// A packed row: a byte of 0 ends it; else the byte names a channel (bits 0-5, one down)
// and, with bit 7, is followed by a new mask for the channel, else the channel's last
// mask holds. The mask's bits 0-3 say a note, an instrument, a volume and an effect
// follow (a byte each, the effect two); bits 4-7 repeat the channel's last ones.
const uint8_t IT_ROW_END = 0;
const uint8_t IT_NEW_MASK = 0x80;
const int IT_MASK_BYTES[16] = {0, 1, 1, 2, 1, 2, 2, 3, 2, 3, 3, 4, 3, 4, 4, 5};

// Whether the packed rows give one channel two events (a non-zero mask each) in a row, as
// DUMB's reader walks them. A mask byte that would lie past the rows is read by DUMB from
// what its buffer held before: it may make an event.
bool doubleEventIn(const std::vector<uint8_t>& rows) {
    uint8_t masks[IT_CHANNELS] = {};
    bool inRow[IT_CHANNELS] = {};
    size_t at = 0;
    while (at < rows.size()) {
        const uint8_t b = rows[at++];
        if (b == IT_ROW_END) {
            std::fill_n(inRow, IT_CHANNELS, false);
            continue;
        }
        const int channel = (b - 1) & (IT_CHANNELS - 1);
        if (b & IT_NEW_MASK) {
            if (at >= rows.size()) return inRow[channel];
            masks[channel] = rows[at++];
        }
        const uint8_t mask = masks[channel];
        if (mask == 0) continue;
        if (inRow[channel]) return true;
        inRow[channel] = true;
        at += static_cast<size_t>(IT_MASK_BYTES[mask & 15]);
    }
    return false;
}

bool itDoubleEvent(ModuleBytes& bytes) {
    uint8_t header[TABLE_HEADER_BYTES];
    if (!signatureAt(bytes, 0, IT_SIGNATURE) || !bytes.read(0, header, TABLE_HEADER_BYTES)) return false;
    const uint32_t instruments = le16(header + IT_FORMAT.skippedAt);
    const uint32_t samples = le16(header + IT_FORMAT.samplesAt);
    const uint32_t patterns = le16(header + IT_PATTERNS);
    if (instruments > MAX_SAMPLES || samples > MAX_SAMPLES || patterns > MAX_PATTERNS) return false;
    const int64_t table =
        TABLE_HEADER_BYTES + le16(header + IT_FORMAT.ordersAt) + 4 * int64_t(instruments + samples);
    std::vector<int64_t> offsets;
    for (uint32_t i = 0; i < patterns; i++) {
        uint8_t entry[4];
        // DUMB fails on a short table before it reads any pattern.
        if (!bytes.read(table + 4 * int64_t(i), entry, 4)) return false;
        if (le32(entry) != 0) offsets.push_back(le32(entry));
    }
    // A pattern read twice gives the same answer: each offset once bounds the walk by the
    // module's size (at most MAX_PATTERNS patterns of 64 KiB).
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    std::vector<uint8_t> rows;
    for (const int64_t offset : offsets) {
        uint8_t pattern[IT_PATTERN_HEADER_BYTES];
        // A pattern that is not whole in the file fails DUMB's read before its rows are
        // looked at.
        if (!bytes.read(offset, pattern, IT_PATTERN_HEADER_BYTES)) continue;
        rows.resize(le16(pattern));
        if (!rows.empty() &&
            !bytes.read(offset + IT_PATTERN_HEADER_BYTES, rows.data(), static_cast<int32_t>(rows.size())))
            continue;
        if (doubleEventIn(rows)) return true;
    }
    return false;
}

} // namespace

bool MemoryModuleBytes::read(int64_t offset, uint8_t* out, int32_t count) {
    if (!_data || offset < 0 || count < 0 || offset > _size - count) return false;
    memcpy(out, _data + offset, static_cast<size_t>(count));
    return true;
}

FileModuleBytes::FileModuleBytes(FILE* file) : _file(file) {
    if (file && fseek(file, 0, SEEK_END) == 0) {
        long size = ftell(file);
        _size = size > 0 ? size : 0;
    }
}

bool FileModuleBytes::read(int64_t offset, uint8_t* out, int32_t count) {
    if (!_file || offset < 0 || count < 0 || offset > _size - count) return false;
    // Within the size, which ftell gave as a long.
    return fseek(_file, static_cast<long>(offset), SEEK_SET) == 0 &&
           fread(out, 1, static_cast<size_t>(count), _file) == static_cast<size_t>(count);
}

ModuleSamples moduleSamples(const char* extension, ModuleBytes& bytes) {
    ModuleSamples none;
    if (!extension) return none;
    if (strcmp(extension, "it") == 0) {
        ModuleSamples found = tableSamples(bytes, IT_FORMAT);
        found.doubleEvent = itDoubleEvent(bytes);
        return found;
    }
    if (strcmp(extension, "s3m") == 0) return tableSamples(bytes, S3M_FORMAT);
    if (strcmp(extension, "xm") == 0) return xmSamples(bytes);
    if (strcmp(extension, "mod") == 0)
        none.flt8 = signatureAt(bytes, MOD_SIGNATURE_OFFSET, MOD_FLT8_SIGNATURE);
    return none;
}
