#include "LinuxPlatform.h"

#include "ConsoleLine.h"
#include "PlatformCommon.h"
#include "SDLTimer.h"

#include <SDL_syswm.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char* const SEPARATOR = "/";
const char* const CURRENT_DIR_PREFIX = "./";
const char* const DEFAULT_FONT_PATH = "~/fonts/";
const int PLATFORM_KIND_LINUX = 0;

// HOME, or the home folder of the password database when HOME is unset, so the
// per-user files still land in the user's own folder; "." as the last resort.
const char* homeFolder() {
    const char* home = getenv("HOME");
    if (home) return home;
    struct passwd* entry = getpwuid(getuid());
    if (entry && entry->pw_dir) return entry->pw_dir;
    return ".";
}

// Runs program with argv (argv[0] is the program) from the search path and waits for
// it. Answers its exit status, or -1 when it could not be started or did not exit.
int runAndWait(const char* program, char* const argv[]) {
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
    int status;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Only async-signal-safe work: a lock-free flag, or the default action once more.
void onShutdownSignal(int number) {
    if (shutdownRequested()) {
        signal(number, SIG_DFL);
        raise(number);
        return;
    }
    requestShutdown();
}

// A private folder of our own under TMPDIR (or /tmp): a fixed name in a shared folder
// could be a link planted by another user. One per run, removed at exit.
char* makeMo3Folder() {
    const char* tmp = getenv("TMPDIR");
    if (!tmp || !tmp[0]) tmp = "/tmp";
    char* folder = platformText(tmp, SEPARATOR, "lumivane-XXXXXX");
    if (folder && !mkdtemp(folder)) {
        delete[] folder;
        folder = nullptr;
    }
    return folder;
}

long runUnmo3(const char* module, const char* output) {
    char* const argv[] = {const_cast<char*>("unmo3"), const_cast<char*>("-s"), const_cast<char*>(module),
                          const_cast<char*>(output), nullptr};
    return runAndWait("unmo3", argv);
}

} // namespace

void installShutdownSignals() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onShutdownSignal;
    sigemptyset(&action.sa_mask);
    // Reads and waits under way go on; the main loop sees the flag on its next turn.
    action.sa_flags = SA_RESTART;
    const int numbers[] = {SIGINT, SIGTERM, SIGHUP};
    for (int number : numbers)
        sigaction(number, &action, nullptr);
}

int LinuxPlatform::listDirectory(const char* folder, Vector* out) {
    return platformListFolder(folder, currentDirPrefix(), out);
}

const char* LinuxPlatform::pathSeparator() {
    return SEPARATOR;
}

const char* LinuxPlatform::currentDirPrefix() {
    return CURRENT_DIR_PREFIX;
}

const char* LinuxPlatform::configPath() {
    return platformKeptPath(_configPath, homeFolder, SEPARATOR, ".lumivane2");
}

const char* LinuxPlatform::fontOverridePath() {
    return platformKeptPath(_fontOverridePath, homeFolder, SEPARATOR, ".lumivane2_font_override");
}

const char* LinuxPlatform::fontCachePath() {
    return platformKeptPath(_fontCachePath, homeFolder, SEPARATOR, ".lumivane2_font_cache");
}

void LinuxPlatform::makeDirectory(const char* path) {
    // As "mkdir -p": every missing folder along the path, an existing one is no error.
    platformMakeFolders(path, SEPARATOR, [](const char* folder) { return mkdir(folder, 0777); });
}

void LinuxPlatform::openLink(const char* url, const char* program) {
    if (!program || !program[0] || !url) return;
    // The address comes from the magazine: one starting with '-' (after any blanks)
    // would reach the browser as an option, and so might one starting outside ASCII;
    // one of blanks alone is no address.
    if (platformLinkIsRefused(url, "-")) return;
    consoleLine(stdout, "Executing '%s %s'\n", program, url);
    fflush(stdout);
    char* const argv[] = {const_cast<char*>(program), const_cast<char*>(url), nullptr};
    runAndWait(program, argv);
}

bool LinuxPlatform::putToClipboard(const char*) {
    return false;
}

char* LinuxPlatform::unpackMo3(const char* path) {
    return platformUnpackMo3(_mo3Folder, makeMo3Folder, SEPARATOR, CURRENT_DIR_PREFIX, path, runUnmo3, rmdir);
}

void LinuxPlatform::removeUnpackedModules() {
    platformRemoveUnpacked(_mo3Folder, SEPARATOR, rmdir);
}

// The per-user paths stay: callers may keep the pointers they were given.
LinuxPlatform::~LinuxPlatform() {
    removeUnpackedModules();
}

int LinuxPlatform::platformKind() {
    return PLATFORM_KIND_LINUX;
}

const char* LinuxPlatform::defaultFontPath() {
    return DEFAULT_FONT_PATH;
}

bool LinuxPlatform::waitForEvents(int milliseconds) {
    // SDL reads the X server's events from one connection: they wait on its socket once
    // SDL's pump has taken in what Xlib held.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return false;
    pollfd watched = {ConnectionNumber(info.info.x11.display), POLLIN, 0};
    poll(&watched, 1, milliseconds < 0 ? 0 : milliseconds);
    return true;
}

namespace {

// A picture's pixels and the front end's copy of them take at most 64 MiB, a picture
// member's bytes 64 MiB and 64 KiB.
const int REUSED_BLOCK_LIMIT = 65 << 20;
// 64 MiB and 64 KiB of member bytes, 64 MiB of pixels, 96 MiB of coefficient arrays.
const int KEPT_FREE_LIMIT = 225 << 20;

} // namespace

void keepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, REUSED_BLOCK_LIMIT);
    mallopt(M_TRIM_THRESHOLD, KEPT_FREE_LIMIT);
#endif
}
