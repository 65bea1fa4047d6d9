/*
 * Tests a map of C-string keys to pointer values that keeps its pairs in a vector in insertion
 * order. Keys compare by their text, case-sensitively. A put is refused when the first pair with
 * equal text holds a non-null value. Null maps and keys are refused, and the map can be flattened
 * into alternating keys and values.
 */
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

#include "Map/MapArray.h"

namespace {

// Turns a small integer into a distinct pointer that is only compared, never dereferenced.
void* item(intptr_t n) {
    return reinterpret_cast<void*>(n);
}

TEST(MapArray, FirstWriterWins) {
    MapArray* map = MapArray_new(1);
    char key[] = "arial:1";
    char sameText[] = "arial:1";
    char otherCase[] = "Arial:1";
    EXPECT_TRUE(MapArray_put(map, key, item(1)));
    EXPECT_FALSE(MapArray_put(map, key, item(2))) << "same pointer";
    EXPECT_FALSE(MapArray_put(map, sameText, item(3))) << "same text at another address";
    EXPECT_TRUE(MapArray_put(map, otherCase, item(4))) << "case matters";
    EXPECT_EQ(MapArray_get(map, "arial:1"), item(1));
    EXPECT_EQ(MapArray_get(map, "Arial:1"), item(4));
    EXPECT_EQ(MapArray_get(map, "arial:2"), nullptr);
    // Two pairs: the puts at 20 and 21 added nothing, and the capitalized key added the second.
    EXPECT_EQ(Vector_size(map->pairs), 2);
    MapArray_delete(map);
}

TEST(MapArray, NullValueCountsAsFree) {
    MapArray* map = MapArray_new(2);
    char key[] = "k";
    EXPECT_TRUE(MapArray_put(map, key, nullptr));
    EXPECT_TRUE(MapArray_put(map, key, item(1)));
    EXPECT_EQ(MapArray_get(map, "k"), nullptr) << "the first pair still answers";
    // The first equal pair decides, and its value is still null.
    EXPECT_TRUE(MapArray_put(map, key, item(2)));
    // Each put appended a pair, because the first pair's null value never blocks a later one.
    EXPECT_EQ(Vector_size(map->pairs), 3);
    EXPECT_EQ(MapArray_get(map, "k"), nullptr);
    MapArray_delete(map);
}

TEST(MapArray, NullArgumentsAreRefused) {
    MapArray* map = MapArray_new(2);
    char key[] = "k";
    EXPECT_FALSE(MapArray_put(map, nullptr, item(1)));
    EXPECT_FALSE(MapArray_put(nullptr, key, item(1)));
    EXPECT_EQ(MapArray_get(map, nullptr), nullptr);
    EXPECT_EQ(MapArray_get(nullptr, "k"), nullptr);
    EXPECT_EQ(Vector_size(map->pairs), 0);
    MapArray_delete(map);
    MapArray_delete(nullptr);
}

TEST(MapArray, ToVectorAlternatesKeysAndValuesInInsertionOrder) {
    MapArray* map = MapArray_new(0);
    Vector* empty = MapArray_toVector(map);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(Vector_size(empty), 0);
    Vector_delete(empty);

    // Keys go in out of alphabetical order, so the vector shows insertion order rather than sorted
    // order.
    char keys[3][2] = {"c", "a", "b"};
    for (int i = 0; i < 3; i++)
        MapArray_put(map, keys[i], item(i + 1));
    Vector* vector = MapArray_toVector(map);
    ASSERT_EQ(Vector_size(vector), 6);
    for (int i = 0; i < 3; i++) {
        // Compares pointers: the vector holds the very key arrays that were passed to put.
        EXPECT_EQ(Vector_get(vector, 2 * i), keys[i]);
        EXPECT_EQ(Vector_get(vector, 2 * i + 1), item(i + 1));
    }
    Vector_delete(vector);
    MapArray_delete(map);
}

} // namespace
