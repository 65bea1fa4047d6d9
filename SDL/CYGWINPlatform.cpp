#include "CYGWINPlatform.h"

#include "PlatformCommon.h"

#include <direct.h>
#include <shlobj.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const char* const SEPARATOR = "\\";
const char* const CURRENT_DIR_PREFIX = ".\\";
const char* const DEFAULT_FONT_PATH = "~/fonts/";
const char* const FALLBACK_TEMP_FOLDER = "C:\\WINDOWS\\Temp";
const int PLATFORM_KIND_WINDOWS = 2;
// Tries at a fresh name for the private MO3 folder before giving up.
const int PRIVATE_FOLDER_ATTEMPTS = 100;

// USERPROFILE, or the profile folder the system keeps for the user when it is unset,
// so the per-user files still land in the user's own folder; "." as the last resort.
const char* profileFolder() {
    const char* profile = getenv("USERPROFILE");
    if (profile) return profile;
    static char fromSystem[MAX_PATH];
    if (!fromSystem[0] &&
        SHGetFolderPathA(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, fromSystem) != S_OK)
        fromSystem[0] = '\0';
    return fromSystem[0] ? fromSystem : ".";
}

// A batch file is run by cmd, which would read the arguments as a command line of its
// own: an address from a magazine could then run commands. Windows drops trailing dots
// and blanks from a file name, so "browser.bat. " runs browser.bat too.
bool isBatchFile(const char* program) {
    size_t length = strlen(program);
    while (length > 0 && (program[length - 1] == '.' || program[length - 1] == ' '))
        length--;
    if (length < 4) return false;
    const char* extension = program + length - 4;
    return _strnicmp(extension, ".bat", 4) == 0 || _strnicmp(extension, ".cmd", 4) == 0;
}

// Starts program (looked up as CreateProcess does, ".exe" added) with the arguments and
// waits for it. Answers its exit status, or -1 when it could not be started.
long runAndWait(const char* program, const char* const* arguments, int count) {
    if (strchr(program, '"') || isBatchFile(program)) return -1;
    char* commandLine = CYGWINPlatform_commandLine(program, arguments, count);
    if (!commandLine) return -1;
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    memset(&process, 0, sizeof process);
    BOOL started = CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &startup, &process);
    delete[] commandLine;
    if (!started) return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    bool known = GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return known ? static_cast<long>(status) : -1;
}

// Makes a folder of a fresh name under parent that no one else made: _mkdir fails on a
// name that exists, so a folder planted in a shared temporary folder is never used.
char* makePrivateFolder(const char* parent) {
    static unsigned serial;
    for (int attempt = 0; attempt < PRIVATE_FOLDER_ATTEMPTS; attempt++) {
        char name[64];
        snprintf(name, sizeof name, "lumivane-%lu-%lu-%u", static_cast<unsigned long>(GetCurrentProcessId()),
                 static_cast<unsigned long>(GetTickCount()), serial++);
        char* folder = platformText(parent, SEPARATOR, name);
        if (!folder) return nullptr;
        if (_mkdir(folder) == 0) return folder;
        int error = errno;
        delete[] folder;
        if (error != EEXIST) return nullptr;
    }
    return nullptr;
}

// The private folder for unpacked modules, under TMP or the Windows temporary folder;
// one per run, removed at exit.
char* makeMo3Folder() {
    const char* tmp = getenv("TMP");
    if (!tmp || !tmp[0]) tmp = FALLBACK_TEMP_FOLDER;
    return makePrivateFolder(tmp);
}

long runUnmo3(const char* module, const char* output) {
    const char* arguments[] = {"-s", module, output};
    return runAndWait("unmo3", arguments, 3);
}

} // namespace

char* CYGWINPlatform_commandLine(const char* program, const char* const* arguments, int count) {
    // Quoting at most doubles an argument's characters, plus a blank and two quotes.
    size_t size = strlen(program) + 3;
    for (int i = 0; i < count; i++)
        size += 2 * strlen(arguments[i]) + 3;
    char* line = new (std::nothrow) char[size];
    if (!line) return nullptr;
    char* end = line;
    *end++ = '"';
    size_t programLength = strlen(program);
    memcpy(end, program, programLength);
    end += programLength;
    *end++ = '"';
    for (int i = 0; i < count; i++) {
        *end++ = ' ';
        *end++ = '"';
        size_t backslashes = 0;
        for (const char* c = arguments[i]; *c; c++) {
            if (*c == '\\') {
                backslashes++;
                continue;
            }
            // Backslashes mean something only before a quote: there each one is
            // doubled and the quote itself escaped.
            size_t run = *c == '"' ? 2 * backslashes + 1 : backslashes;
            memset(end, '\\', run);
            end += run;
            backslashes = 0;
            *end++ = *c;
        }
        // The closing quote follows: doubled, the backslashes do not escape it.
        memset(end, '\\', 2 * backslashes);
        end += 2 * backslashes;
        *end++ = '"';
    }
    *end = '\0';
    return line;
}

int CYGWINPlatform::listDirectory(const char* folder, Vector* out) {
    return platformListFolder(folder, currentDirPrefix(), out);
}

const char* CYGWINPlatform::pathSeparator() {
    return SEPARATOR;
}

const char* CYGWINPlatform::currentDirPrefix() {
    return CURRENT_DIR_PREFIX;
}

const char* CYGWINPlatform::configPath() {
    return platformKeptPath(_configPath, profileFolder, SEPARATOR, "lumivane2");
}

const char* CYGWINPlatform::fontOverridePath() {
    return platformKeptPath(_fontOverridePath, profileFolder, SEPARATOR, "lumivane2_font_override");
}

const char* CYGWINPlatform::fontCachePath() {
    return platformKeptPath(_fontCachePath, profileFolder, SEPARATOR, "lumivane2_font_cache");
}

void CYGWINPlatform::makeDirectory(const char* path) {
    // As cmd's "mkdir": every missing folder along the path; an existing one is no error.
    // Made with _mkdir, so the path never passes through a command line.
    platformMakeFolders(path, "\\/", _mkdir);
}

void CYGWINPlatform::openLink(const char* url, const char* program) {
    if (!program || !program[0] || !url) return;
    // The address comes from the magazine: one starting with '-' or '/' (after any
    // blanks) would reach the browser as an option; Windows programs take both, and
    // Chromium-based browsers trim Unicode blanks (U+00A0, U+3000) first, so an address
    // starting outside ASCII is refused too, and one of blanks alone is no address.
    if (platformLinkIsRefused(url, "-/")) return;
    runAndWait(program, &url, 1);
}

bool CYGWINPlatform::putToClipboard(const char*) {
    return false;
}

char* CYGWINPlatform::unpackMo3(const char* path) {
    return platformUnpackMo3(_mo3Folder, makeMo3Folder, SEPARATOR, CURRENT_DIR_PREFIX, path, runUnmo3,
                             _rmdir);
}

void CYGWINPlatform::removeUnpackedModules() {
    platformRemoveUnpacked(_mo3Folder, SEPARATOR, _rmdir);
}

// The per-user paths stay: callers may keep the pointers they were given.
CYGWINPlatform::~CYGWINPlatform() {
    removeUnpackedModules();
}

int CYGWINPlatform::platformKind() {
    return PLATFORM_KIND_WINDOWS;
}

const char* CYGWINPlatform::defaultFontPath() {
    return DEFAULT_FONT_PATH;
}

bool CYGWINPlatform::waitForEvents(int) {
    return false;
}
