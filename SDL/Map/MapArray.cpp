/*
 * Implements the pair list: each put allocates one MapArrayEntry holding the caller's key and
 * value pointers and appends it, and get and toVector walk the entries front to back.
 */
#include "Map/MapArray.h"

#include "WinAssert.h"

#include <cstdlib>
#include <cstring>

MapArray* MapArray_new(int capacity) {
    MapArray* map = static_cast<MapArray*>(malloc(sizeof(MapArray)));
    if (!map) return nullptr;
    map->pairs = Vector_newWithCapacity(capacity);
    // Without a pairs Vector the holder is released so nothing leaks.
    if (!map->pairs) {
        free(map);
        return nullptr;
    }
    return map;
}

void MapArray_delete(MapArray* map) {
    if (!map) return;
    for (int i = 0; i < Vector_size(map->pairs); i++)
        free(Vector_get(map->pairs, i));
    Vector_delete(map->pairs);
    free(map);
}

bool MapArray_put(MapArray* map, char* key, void* value) {
    WIN_ASSERT(key != NULL);
    WIN_ASSERT(map != NULL);
    if (!key || !map) return false;
    // The first pair with an equal key decides. One whose value is null counts as free:
    // the new pair goes after it, and MapArray_get keeps answering the first (null) one.
    for (int i = 0; i < Vector_size(map->pairs); i++) {
        MapArrayEntry* entry = static_cast<MapArrayEntry*>(Vector_get(map->pairs, i));
        if (strcmp(entry->key, key) != 0) continue;
        // For example, after putting key a with a non-null value, a second put of a returns false
        // and keeps the first value.
        if (entry->value) return false;
        break;
    }
    MapArrayEntry* entry = static_cast<MapArrayEntry*>(malloc(sizeof(MapArrayEntry)));
    WIN_ASSERT(entry != NULL);
    if (!entry) return false;
    entry->key = key;
    entry->value = value;
    if (!Vector_add(map->pairs, entry)) {
        free(entry);
        return false;
    }
    return true;
}

void* MapArray_get(MapArray* map, const char* key) {
    WIN_ASSERT(map != NULL);
    WIN_ASSERT(key != NULL);
    if (!map || !key) return nullptr;
    for (int i = 0; i < Vector_size(map->pairs); i++) {
        MapArrayEntry* entry = static_cast<MapArrayEntry*>(Vector_get(map->pairs, i));
        // The first match ends the search even when its value is null, so a later pair of the same
        // key is never reached here.
        if (strcmp(entry->key, key) == 0) return entry->value;
    }
    return nullptr;
}

Vector* MapArray_toVector(MapArray* map) {
    Vector* vector = Vector_new();
    WIN_ASSERT(map != NULL);
    if (!vector || !map) return vector;
    for (int i = 0; i < Vector_size(map->pairs); i++) {
        MapArrayEntry* entry = static_cast<MapArrayEntry*>(Vector_get(map->pairs, i));
        // Two elements per pair; a failed add drops the partial Vector.
        if (!Vector_add(vector, entry->key) || !Vector_add(vector, entry->value)) {
            Vector_delete(vector);
            return nullptr;
        }
    }
    return vector;
}
