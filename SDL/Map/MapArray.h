// MapArray: a map from strings to untyped pointers, held as pairs in insertion order.
// Keys are compared by content with strcmp (case matters); the first writer of a key
// wins. The map keeps the key and value pointers it is given and never copies or frees
// them. Linear look-ups: it is meant for small tables. No lock.
#pragma once

#include "Vector/Vector.h"

typedef struct MapArrayEntry {
    char* key;   // borrowed from the caller of MapArray_put
    void* value; // borrowed from the caller of MapArray_put
} MapArrayEntry;

typedef struct MapArray {
    Vector* pairs; // MapArrayEntry pointers, insertion order
} MapArray;

// A new empty map whose pairs Vector starts with `capacity` slots; null when memory runs out.
MapArray* MapArray_new(int capacity);
// Releases every pair, the pairs Vector and the holder; keys and values stay their owners'.
void MapArray_delete(MapArray* map);
// Stores key -> value unless the first pair of that key holds a non-null value. False when the key
// is taken, an argument is null or memory runs out: then nothing changes and key and
// value stay the caller's.
bool MapArray_put(MapArray* map, char* key, void* value);
// The value of the first pair whose key equals `key`; null when none.
void* MapArray_get(MapArray* map, const char* key);
// A new Vector of key 0, value 0, key 1, value 1, ... in insertion order, owned by the
// caller (release with Vector_delete); keys and values stay the map's. Null when memory
// runs out.
Vector* MapArray_toVector(MapArray* map);
