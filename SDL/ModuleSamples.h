// What a module's samples take once decoded, and where their data lies, read from its
// headers alone. DUMB decodes every sample of a module into memory at the length its
// header claims, and fills that memory, before the module plays: a module of a few
// kilobytes can claim gigabytes. When the data runs past the module's end, DUMB fails
// only after filling each sample's memory, and its XM reader keeps what it took (a
// 648-byte XM kept 256 MiB at every start). So the module player reads the claims first
// and refuses a module no real one resembles, or one DUMB would fail on that way.
#pragma once

#include <cstdint>
#include <cstdio>

// Texts and offsets of the plain module formats' signatures.
const char IT_SIGNATURE[] = "IMPM";
const char XM_SIGNATURE[] = "Extended Module:";
const char S3M_SIGNATURE[] = "SCRM";
const int32_t S3M_SIGNATURE_OFFSET = 0x2C;
// An eight-channel StarTrekker MOD, which DUMB's reader cannot take: it writes through a
// pointer it has not set yet (the reader crashed).
const char MOD_FLT8_SIGNATURE[] = "FLT8";
const int32_t MOD_SIGNATURE_OFFSET = 1080;

// The decoded sample bytes a module may claim. Real modules decode to a few tens of MiB.
const int64_t MAX_MODULE_SAMPLE_BYTES = int64_t(256) << 20;

// A module's bytes, read at any offset.
class ModuleBytes {
public:
    virtual ~ModuleBytes() {}
    // False, and nothing read, when any of the count bytes at offset lies outside.
    virtual bool read(int64_t offset, uint8_t* out, int32_t count) = 0;
    // The module's length in bytes.
    virtual int64_t size() const = 0;
};

class MemoryModuleBytes : public ModuleBytes {
public:
    MemoryModuleBytes(const void* data, int64_t size)
        : _data(static_cast<const uint8_t*>(data)), _size(size) {}
    bool read(int64_t offset, uint8_t* out, int32_t count) override;
    int64_t size() const override { return _size; }

private:
    const uint8_t* _data;
    int64_t _size;
};

// Over a file open for reading; the file stays the caller's.
class FileModuleBytes : public ModuleBytes {
public:
    explicit FileModuleBytes(FILE* file);
    bool read(int64_t offset, uint8_t* out, int32_t count) override;
    int64_t size() const override { return _size; }

private:
    FILE* _file;
    int64_t _size = 0;
};

// What a module's headers say of its samples.
struct ModuleSamples {
    // The bytes they take once decoded: each sample's length in frames times its channels
    // times 2 for 16-bit (XM states its lengths in bytes), at least what DUMB takes.
    int64_t decodedBytes = 0;
    // Where the samples' data ends as DUMB reads it: past the furthest byte it reads for
    // them (of a compressed IT sample, the length words of its blocks). Past the module's
    // end DUMB fails the read.
    int64_t storedEnd = 0;
    // An IT sample both compressed and stereo, on which DUMB ends the program.
    bool compressedStereo = false;
    // A MOD of the FLT8 kind.
    bool flt8 = false;
    // An IT pattern that DUMB reads and that gives one channel two events in one row, or
    // may as DUMB reads it: DUMB's reader then appends lines to "dupentry.txt" in the
    // working folder, and ends the program when it cannot open that file.
    bool doubleEvent = false;
};

// The samples of a module of the type the extension names ("it", "xm", "s3m"; of a
// "mod", only whether it is of the FLT8 kind), and of an IT its patterns' rows. Only
// what the headers say is read, a bounded number of small reads, and an IT's packed
// patterns, each byte of the module at most once. A header that is not
// all there, or that DUMB refuses before it decodes a sample, adds nothing: DUMB fails
// there itself. Other types, whose samples are small by their format (a MOD's 31 are
// 128 KiB each at most, and DUMB frees them when a read fails), and data without the
// type's signature have none.
ModuleSamples moduleSamples(const char* extension, ModuleBytes& bytes);
