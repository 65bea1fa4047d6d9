// The one unit that includes the UnRAR library's headers. It is compiled with the
// library's own definitions (RARDLL, RAR_SMP, 64-bit file offsets), without which the
// library's class layouts differ from ours and it crashes, and with File renamed to
// UnrarFile, matching the copy of the library that the build renames (the core has a
// File class of its own). Nothing of <rar.hpp> (its macros Min, Max, TRUE, NM, its
// global types byte and uint) reaches another unit.
#include <rar.hpp>

#include "containr_unrar.h"

namespace {

// What became of one decoding, apart from what the library throws.
struct DecodingState {
    bool read_failed = false;
    bool stopped = false;
};

// The packed bytes as the stream serves them, and the decoder's output handed on through
// the library's data callback, which it calls for every piece it writes. The library's
// ComprDataIO treats its source as an Archive (it reads the archive's options, the
// callback among them, through it), so the source must be one; it is never opened and
// reads nothing from disk itself.
class StreamArchiveSource : public Archive {
public:
    StreamArchiveSource(const UnrarStream* stream, DecodingState* state) : stream(stream), state(state) {
        CommandData* options = GetCommandData();
        // Any mode but "skip" hands the output to the callback.
        options->DllOpMode = RAR_TEST;
        options->Callback = on_data;
        options->UserData = reinterpret_cast<LPARAM>(this);
    }

    // At most size bytes; -1 ends the decoding.
    int Read(void* data, size_t size) override {
        if (size > 0x7FFFFFFF) size = 0x7FFFFFFF;
        int count = stream->read(stream->context, static_cast<uint8_t*>(data), size);
        if (count < 0) state->read_failed = true;
        return count;
    }
    bool IsOpened() override { return true; }

private:
    // -1 is the library's way to stop: it leaves the decoder by its error exit.
    static int CALLBACK on_data(UINT message, LPARAM user, LPARAM bytes, LPARAM size) {
        StreamArchiveSource* source = reinterpret_cast<StreamArchiveSource*>(user);
        if (message != UCM_PROCESSDATA || source->state->stopped) return -1;
        if (!source->stream->write(source->stream->context, reinterpret_cast<const uint8_t*>(bytes),
                                   static_cast<size_t>(size))) {
            source->state->stopped = true;
            return -1;
        }
        return 1;
    }

public:
    // Set for each decoding.
    const UnrarStream* stream;
    DecodingState* state;
};

// The decoder's source of packed bytes and its data path, kept while the magazine is open
// (unrar_keep_decoder): the heads of a page's members are each decoded anew, and making
// these two cost more than decoding a small member (the library's command options
// alone take hundreds of kilobytes). The decoder itself, its window and its tables, is
// made for each decoding, so that no member's memory stays.
struct KeptDecoder {
    StreamArchiveSource source{nullptr, nullptr};
    ComprDataIO io;
};

KeptDecoder* kept_decoder = nullptr;

bool known_method(uint32_t version) {
    return version == 15 || version == 20 || version == 26 || version == 29;
}

} // namespace

UnrarResult unrar_decode(const UnrarStream& stream, uint32_t packed_size, uint32_t unpacked_size,
                         uint32_t version, size_t window, uint32_t* crc) {
    *crc = 0;
    DecodingState state;
    UnrarResult thrown = UNRAR_DAMAGED;
    const bool kept = kept_decoder != nullptr;
    try {
        KeptDecoder* made = kept ? nullptr : new KeptDecoder;
        KeptDecoder& decoder = kept ? *kept_decoder : *made;
        StreamArchiveSource& source = decoder.source;
        ComprDataIO& io = decoder.io;
        source.stream = &stream;
        source.state = &state;
        io.Init();
        io.SetFiles(&source, nullptr);
        io.SetPackedSizeToRead(packed_size);
        io.SetNoFileHeader(true);
        io.EnableShowProgress(false);
        // Nothing is written to a file: the output goes to the callback alone.
        io.SetTestMode(true);
        // The default hash is none; the CRC of what the decoder writes is taken on the way,
        // while the bytes are still in the cache.
        io.UnpHash.Init(HASH_CRC32, 1);
        if (known_method(version)) {
            // On the heap: the decoder's tables are too big for the stack of every caller.
            Unpack* unpack = nullptr;
            try {
                unpack = new Unpack(&io);
                unpack->Init(window, false);
                unpack->SetDestSize(unpacked_size);
                unpack->DoUnpack(version, false);
            } catch (...) {
                delete unpack;
                delete made;
                throw;
            }
            delete unpack;
        }
        *crc = io.UnpHash.GetCRC32();
        delete made;
        thrown = UNRAR_DECODED;
    } catch (const std::bad_alloc&) {
        thrown = UNRAR_NO_MEMORY;
    } catch (RAR_EXIT code) {
        // By value from the library's error handler, which exits so when its own
        // allocations fail too, and when the callback stops it.
        thrown = code == RARX_MEMORY ? UNRAR_NO_MEMORY : UNRAR_DAMAGED;
    } catch (...) {
        thrown = UNRAR_DAMAGED;
    }
    // A read that failed ends the decoding, whatever the decoder makes of the bytes missing.
    if (state.read_failed) return UNRAR_NOT_READ;
    if (state.stopped) return UNRAR_STOPPED;
    return thrown;
}

uint32_t unrar_crc32(const void* data, size_t size) {
    return CRC32(0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}

bool unrar_keep_decoder() {
    if (kept_decoder == nullptr) {
        try {
            kept_decoder = new KeptDecoder;
        } catch (...) {
            kept_decoder = nullptr;
        }
    }
    return kept_decoder != nullptr;
}

void unrar_free_decoder() {
    delete kept_decoder;
    kept_decoder = nullptr;
}
