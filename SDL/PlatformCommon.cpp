#include "PlatformCommon.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <new>

char* platformText(const char* first, const char* second, const char* third) {
    size_t length = strlen(first) + strlen(second) + strlen(third);
    char* text = new (std::nothrow) char[length + 1];
    if (text) snprintf(text, length + 1, "%s%s%s", first, second, third);
    return text;
}

int platformListFolder(const char* folder, const char* prefix, Vector* out) {
    int bare = strcmp(folder, prefix);
    DIR* dir = opendir(folder);
    if (!dir) return bare;
    while (struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        char* name = bare == 0 ? platformText(entry->d_name) : platformText(folder, entry->d_name);
        if (name && !Vector_add(out, name)) delete[] name;
    }
    return closedir(dir);
}
