#include "LinuxPlatform.h"

#include "PlatformCommon.h"
#include "SDLTimer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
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
const char* const MO3_OUTPUT_NAME = "unpackedmod";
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
    if (!_configPath) _configPath = platformText(homeFolder(), SEPARATOR, ".lumivane2");
    return _configPath;
}

const char* LinuxPlatform::fontOverridePath() {
    if (!_fontOverridePath)
        _fontOverridePath = platformText(homeFolder(), SEPARATOR, ".lumivane2_font_override");
    return _fontOverridePath;
}

const char* LinuxPlatform::fontCachePath() {
    if (!_fontCachePath) _fontCachePath = platformText(homeFolder(), SEPARATOR, ".lumivane2_font_cache");
    return _fontCachePath;
}

void LinuxPlatform::makeDirectory(const char* path) {
    // As "mkdir -p": every missing folder along the path, an existing one is no error.
    char* partial = platformText(path);
    if (!partial) return;
    for (char* p = partial + 1; *p; p++) {
        if (*p != '/') continue;
        *p = '\0';
        mkdir(partial, 0777);
        *p = '/';
    }
    mkdir(partial, 0777);
    delete[] partial;
}

void LinuxPlatform::openLink(const char* url, const char* program) {
    if (!program || !program[0] || !url) return;
    // The address comes from the magazine: one starting with '-' would reach the
    // browser as an option.
    if (url[0] == '-') return;
    printf("Executing '%s %s'\n", program, url);
    fflush(stdout);
    char* const argv[] = {const_cast<char*>(program), const_cast<char*>(url), nullptr};
    runAndWait(program, argv);
}

void LinuxPlatform::putToClipboard(const char*) {}

char* LinuxPlatform::unpackMo3(const char* path) {
    if (!_mo3Folder) {
        const char* tmp = getenv("TMPDIR");
        if (!tmp || !tmp[0]) tmp = "/tmp";
        // A private folder of our own: a fixed name in a shared folder could be a link
        // planted by another user. One per run, reused by every unpacking (each
        // overwrites the last module) and removed at exit, so nothing piles up.
        char* folder = platformText(tmp, SEPARATOR, "lumivane-XXXXXX");
        if (!folder) return nullptr;
        if (!mkdtemp(folder)) {
            delete[] folder;
            return nullptr;
        }
        _mo3Folder = folder;
    }
    char* output = platformText(_mo3Folder, SEPARATOR, MO3_OUTPUT_NAME);
    // A module path starting with '-' would reach unmo3 as an option.
    char* module = platformText(path[0] == '-' ? CURRENT_DIR_PREFIX : "", path);
    int status = -1;
    if (output && module) {
        char* const argv[] = {const_cast<char*>("unmo3"), const_cast<char*>("-s"), module, output, nullptr};
        status = runAndWait("unmo3", argv);
    }
    delete[] module;
    delete[] output;
    if (status != 0) {
        removeUnpackedModules();
        return nullptr;
    }
    return platformText(_mo3Folder, SEPARATOR, MO3_OUTPUT_NAME);
}

void LinuxPlatform::removeUnpackedModules() {
    if (!_mo3Folder) return;
    char* output = platformText(_mo3Folder, SEPARATOR, MO3_OUTPUT_NAME);
    if (output) unlink(output);
    delete[] output;
    rmdir(_mo3Folder);
    delete[] _mo3Folder;
    _mo3Folder = nullptr;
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
