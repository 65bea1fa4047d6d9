/*
 * Gives the platform layers their shared rules: texts built from parts with new[], per-user paths
 * built once, folders made along a path, link addresses screened, the MO3 unpacker run into a kept
 * folder, and folder listings. Callers pass the system-specific pieces (separators, folder makers,
 * the tool runner) as function pointers. The unpack folder is made on the first unpacking and
 * freed by platformRemoveUnpacked, which a failed unpacking also calls.
 */
#include "PlatformCommon.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <new>

char* platformText(const char* first, const char* second, const char* third) {
    size_t length = strlen(first) + strlen(second) + strlen(third);
    // The buffer holds exactly the three parts and the terminator: "a", "/", "b" gives length 3
    // and 4 bytes.
    char* text = new (std::nothrow) char[length + 1];
    if (text) snprintf(text, length + 1, "%s%s%s", first, second, third);
    return text;
}

const char* platformKeptPath(char*& field, const char* (*folder)(), const char* separator, const char* name) {
    if (!field) field = platformText(folder(), separator, name);
    return field;
}

void platformMakeFolders(const char* path, const char* separators, int (*makeFolder)(const char*)) {
    char* partial = platformText(path);
    if (!partial) return;
    // Starting one past the first byte keeps a leading separator from cutting off an empty path:
    // "/home/x" makes "/home", then "/home/x" after the loop.
    for (char* p = partial + 1; *p; p++) {
        if (!strchr(separators, *p)) continue;
        char separator = *p;
        *p = '\0';
        makeFolder(partial);
        *p = separator;
    }
    makeFolder(partial);
    delete[] partial;
}

bool platformLinkIsRefused(const char* url, const char* switches) {
    const unsigned char* c = reinterpret_cast<const unsigned char*>(url);
    // Skips bytes up to the space and DEL, so " -x" is judged by its '-'.
    while (*c && (*c <= ' ' || *c == 0x7f))
        c++;
    return !*c || *c >= 0x80 || strchr(switches, *c);
}

namespace {
const char* const MO3_OUTPUT_NAME = "unpackedmod";
}

char* platformUnpackMo3(char*& folder, char* (*makeFolder)(), const char* separator, const char* prefix,
                        const char* path, long (*runTool)(const char* module, const char* output),
                        int (*removeFolder)(const char*)) {
    if (!folder) folder = makeFolder();
    if (!folder) return nullptr;
    char* output = platformText(folder, separator, MO3_OUTPUT_NAME);
    char* module = platformText(path[0] == '-' ? prefix : "", path);
    // Status -1 when memory ran out counts as a failure, so the folder is removed too.
    long status = output && module ? runTool(module, output) : -1;
    delete[] module;
    delete[] output;
    if (status != 0) {
        platformRemoveUnpacked(folder, separator, removeFolder);
        return nullptr;
    }
    // The output text was freed above, so it is built again; null if memory runs out.
    return platformText(folder, separator, MO3_OUTPUT_NAME);
}

void platformRemoveUnpacked(char*& folder, const char* separator, int (*removeFolder)(const char*)) {
    if (!folder) return;
    char* output = platformText(folder, separator, MO3_OUTPUT_NAME);
    if (output) remove(output);
    delete[] output;
    removeFolder(folder);
    delete[] folder;
    folder = nullptr;
}

int platformListFolder(const char* folder, const char* prefix, Vector* out) {
    // bare is 0 only when folder equals prefix byte for byte.
    int bare = strcmp(folder, prefix);
    DIR* dir = opendir(folder);
    if (!dir) return bare;
    while (struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        char* name = bare == 0 ? platformText(entry->d_name) : platformText(folder, entry->d_name);
        // A name the vector cannot take is freed here, since nothing else owns it.
        if (name && !Vector_add(out, name)) delete[] name;
    }
    return closedir(dir);
}
