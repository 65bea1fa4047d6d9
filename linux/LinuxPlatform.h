// The Linux platform layer: per-user files hidden in the home folder, folders made with
// mkdir(2), and the browser and unmo3 started with an argument vector (never a shell)
// and waited for.
#pragma once

#include "Platform.h"

class LinuxPlatform : public Platform {
public:
    int listDirectory(const char* folder, Vector* out) override;
    const char* pathSeparator() override;
    const char* currentDirPrefix() override;
    const char* configPath() override;
    const char* fontOverridePath() override;
    const char* fontCachePath() override;
    void makeDirectory(const char* path) override;
    void openLink(const char* url, const char* program) override;
    void putToClipboard(const char* text) override;
    char* unpackMo3(const char* path) override;
    int platformKind() override;
    const char* defaultFontPath() override;

private:
    // Built from HOME on first use and kept until exit (the object is never destroyed).
    char* _configPath = nullptr;
    char* _fontOverridePath = nullptr;
    char* _fontCachePath = nullptr;
};
