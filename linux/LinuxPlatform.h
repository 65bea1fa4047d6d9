// The Linux platform layer: per-user files hidden in the home folder, folders made with
// mkdir(2), and the browser and unmo3 started with an argument vector (never a shell)
// and waited for.
#pragma once

#include "Platform.h"

class LinuxPlatform : public Platform {
public:
    LinuxPlatform() = default;
    ~LinuxPlatform();
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    int listDirectory(const char* folder, Vector* out) override;
    const char* pathSeparator() override;
    const char* currentDirPrefix() override;
    const char* configPath() override;
    const char* fontOverridePath() override;
    const char* fontCachePath() override;
    void makeDirectory(const char* path) override;
    void openLink(const char* url, const char* program) override;
    bool putToClipboard(const char* text) override;
    char* unpackMo3(const char* path) override;
    int platformKind() override;
    const char* defaultFontPath() override;
    bool waitForEvents(int milliseconds) override;

    // Removes the private folder unpackMo3 made, with the module in it. main calls it at
    // exit, since it never destroys the platform; the destructor calls it too.
    void removeUnpackedModules();

private:
    // Built from HOME on first use and kept until exit (the object is never destroyed).
    char* _configPath = nullptr;
    char* _fontOverridePath = nullptr;
    char* _fontCachePath = nullptr;
    // The private folder under the temporary folder that every unpacking of the run writes
    // its "unpackedmod" into; made by the first one.
    char* _mo3Folder = nullptr;
};

// SIGINT, SIGTERM and SIGHUP end the reader through its normal shutdown (requestShutdown):
// Ctrl+C, kill and a session's logout keep visited.txt. Installed before SDL starts, so
// that SDL, which takes only signals left at their default, keeps its hands off them. A
// second signal before the reader has ended ends it at once.
void installShutdownSignals();

// Has the allocator keep the memory that pictures free for the next ones, rather than give
// it back to the system at once and take fresh pages for every picture (a fresh page costs
// about 2 µs here, and a photograph of 14.7 megapixels takes 30,000 of them for its pixels
// and the front end's copy each time it is decoded). glibc gives a block of 32 MiB or more
// (of less, down to 128 KiB, until one as large was freed) pages of its own, which it
// unmaps when the block is freed: blocks up to REUSED_BLOCK_LIMIT now come from its heap,
// whose free memory it keeps up to KEPT_FREE_LIMIT at the heap's end (what decoding one
// picture may hold beside the pictures' total: its member's bytes, its pixels and
// libjpeg's coefficient arrays) and gives back past that. Call once, before the first
// picture; with another C library it does nothing.
void keepFreedMemoryForReuse();
