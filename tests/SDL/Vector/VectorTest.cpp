/*
 * Exercises the pointer vector only through its C functions, storing small numbers cast to
 * pointers so that contents can be compared as text. Most tests build a vector with Vector_new or
 * the filled helper, check growth, bounds refusal, null handling or element moves, and end with
 * Vector_delete. Only the Vector_deleteAll test stores real heap arrays, because that call
 * releases the elements too.
 */
#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

#include "../FrontTestSupport.h"
#include "Vector/Vector.h"

namespace {

// Each element is a number used only as an identity; the tests never read through it.
void* item(intptr_t n) {
    return reinterpret_cast<void*>(n);
}

// The elements as numbers, for readable comparisons.
std::string contents(Vector* vector) {
    // Every element is followed by one blank, so three elements read "1 2 3 " and an empty vector
    // gives the empty string; the expected texts keep that trailing blank.
    std::string text;
    for (int i = 0; i < Vector_size(vector); i++)
        text += std::to_string(reinterpret_cast<intptr_t>(Vector_get(vector, i))) + " ";
    return text;
}

// Holds the numbers 1 to count in order, so filled(3) reads "1 2 3 "; a count of 0 leaves it
// empty.
Vector* filled(int count) {
    Vector* vector = Vector_new();
    for (int i = 1; i <= count; i++)
        Vector_add(vector, item(i));
    return vector;
}

TEST(Vector, DoublesWhenFullAndKeepsOrder) {
    Vector* vector = Vector_new();
    EXPECT_EQ(vector->capacity, 2);
    // Capacity after the first to ninth add: the array doubles only when an add finds it full, so
    // the third add goes from 2 to 4, the fifth from 4 to 8 and the ninth from 8 to 16.
    const int capacityAfter[] = {2, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; i++) {
        ASSERT_TRUE(Vector_add(vector, item(i + 1)));
        EXPECT_EQ(vector->capacity, capacityAfter[i]) << "after add " << i + 1;
    }
    EXPECT_EQ(contents(vector), "1 2 3 4 5 6 7 8 9 ");
    Vector_delete(vector);
}

TEST(Vector, CapacityBelowOneStillGrows) {
    // Doubling alone would never grow a capacity of 0, and a negative one would shrink, so these
    // check that adds still find room; 1 is the smallest positive start.
    for (int capacity : {0, -5, 1}) {
        Vector* vector = Vector_newWithCapacity(capacity);
        ASSERT_NE(vector, nullptr) << capacity;
        for (int i = 1; i <= 5; i++)
            ASSERT_TRUE(Vector_add(vector, item(i))) << capacity;
        EXPECT_EQ(contents(vector), "1 2 3 4 5 ") << capacity;
        Vector_delete(vector);
    }
}

TEST(Vector, GrowthPastIntRangeIsRefused) {
    // A record that claims to be full at a size whose double overflows: the add must
    // fail before touching the array.
    void* slot[1] = {nullptr};
    // Count and capacity are both INT_MAX / 2 + 1 = 1073741824, whose double 2147483648 is one
    // past INT_MAX; items points at a one-slot array, so the checks show the add left the count
    // and the array alone.
    Vector huge = {INT_MAX / 2 + 1, INT_MAX / 2 + 1, slot};
    EXPECT_FALSE(Vector_add(&huge, item(1)));
    EXPECT_EQ(huge.count, INT_MAX / 2 + 1);
    EXPECT_EQ(huge.items, slot);
}

TEST(Vector, BadIndexesAreRefusedWithoutChange) {
    Vector* vector = filled(3);
    struct Row {
        const char* name;
        int index;
    } rows[] = {{"negative", -1}, {"count", 3}, {"far", 1000}, {"most negative", INT_MIN}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(Vector_checkBounds(vector, row.index));
        EXPECT_EQ(Vector_get(vector, row.index), nullptr);
        EXPECT_FALSE(Vector_set(vector, row.index, item(9)));
        EXPECT_EQ(Vector_remove(vector, row.index), nullptr);
        EXPECT_FALSE(Vector_insert(vector, row.index, item(9)));
        // Checked after every row, so a call that changed the vector before refusing shows up at
        // once.
        EXPECT_EQ(contents(vector), "1 2 3 ");
    }
    // 0 and 2 are the first and last valid indexes of the three elements.
    EXPECT_TRUE(Vector_checkBounds(vector, 0));
    EXPECT_TRUE(Vector_checkBounds(vector, 2));
    Vector_delete(vector);
}

TEST(Vector, NullVectorIsRefusedEverywhere) {
    // The queries answer their empty value (false, 0, -1 or null) and the other calls return
    // without effect.
    EXPECT_FALSE(Vector_add(nullptr, item(1)));
    EXPECT_EQ(Vector_get(nullptr, 0), nullptr);
    EXPECT_FALSE(Vector_set(nullptr, 0, item(1)));
    EXPECT_EQ(Vector_size(nullptr), 0);
    EXPECT_EQ(Vector_getArray(nullptr), nullptr);
    EXPECT_EQ(Vector_indexOf(nullptr, item(1)), -1);
    EXPECT_EQ(Vector_remove(nullptr, 0), nullptr);
    EXPECT_FALSE(Vector_insert(nullptr, 0, item(1)));
    EXPECT_EQ(Vector_removeLast(nullptr), nullptr);
    EXPECT_FALSE(Vector_checkBounds(nullptr, 0));
    Vector_clear(nullptr);
    Vector_reverse(nullptr);
    Vector_delete(nullptr);
    Vector_deleteAll(nullptr);
}

TEST(Vector, InsertNeverAppendsAndGrowsWhenFull) {
    Vector* vector = filled(2);
    // Index 2 equals the count, which is out of bounds, so insert cannot append; only Vector_add
    // does that.
    EXPECT_FALSE(Vector_insert(vector, 2, item(9))) << "index count is the end";
    EXPECT_EQ(contents(vector), "1 2 ");
    // The vector is full at two, so this insert doubles the capacity to 4 and moves 1 and 2 up one
    // place.
    ASSERT_TRUE(Vector_insert(vector, 0, item(9)));
    EXPECT_EQ(vector->capacity, 4);
    EXPECT_EQ(contents(vector), "9 1 2 ");
    ASSERT_TRUE(Vector_insert(vector, 2, item(8)));
    EXPECT_EQ(contents(vector), "9 1 8 2 ");
    Vector_delete(vector);
}

TEST(Vector, RemoveMovesLaterElementsDown) {
    Vector* vector = filled(4);
    EXPECT_EQ(Vector_remove(vector, 1), item(2));
    EXPECT_EQ(contents(vector), "1 3 4 ");
    EXPECT_EQ(Vector_remove(vector, 2), item(4));
    EXPECT_EQ(contents(vector), "1 3 ");
    EXPECT_EQ(Vector_removeLast(vector), item(3));
    EXPECT_EQ(Vector_removeLast(vector), item(1));
    EXPECT_EQ(Vector_removeLast(vector), nullptr) << "empty";
    EXPECT_EQ(Vector_size(vector), 0);
    // filled(4) grew to 4, and removals never give that room back.
    EXPECT_EQ(vector->capacity, 4) << "no shrinking";
    Vector_delete(vector);
}

TEST(Vector, Reverse) {
    struct Row {
        int count;
        const char* expected;
    } rows[] = {{0, ""}, {1, "1 "}, {2, "2 1 "}, {5, "5 4 3 2 1 "}};
    for (const Row& row : rows) {
        Vector* vector = filled(row.count);
        Vector_reverse(vector);
        EXPECT_EQ(contents(vector), row.expected) << row.count << " elements";
        Vector_delete(vector);
    }
}

TEST(Vector, IndexOfAnswersTheFirstEqualPointer) {
    Vector* vector = Vector_new();
    EXPECT_EQ(Vector_indexOf(vector, item(1)), -1);
    Vector_add(vector, item(5));
    Vector_add(vector, item(7));
    Vector_add(vector, item(7));
    // Equal pointers sit at 1 and 2; the lower index is the answer.
    EXPECT_EQ(Vector_indexOf(vector, item(7)), 1);
    EXPECT_EQ(Vector_indexOf(vector, item(6)), -1);
    Vector_delete(vector);
}

TEST(Vector, ClearKeepsTheArray) {
    Vector* vector = filled(3);
    // Taken before clear, to show the next add reuses the same array.
    void** array = Vector_getArray(vector);
    Vector_clear(vector);
    EXPECT_EQ(Vector_size(vector), 0);
    Vector_add(vector, item(9));
    EXPECT_EQ(Vector_get(vector, 0), item(9));
    EXPECT_EQ(Vector_getArray(vector), array);
    Vector_delete(vector);
}

TEST(Vector, DeleteAllReleasesArrayTextsAndSkipsNulls) {
    // Run under AddressSanitizer, a wrong release form or a double free fails here.
    Vector* vector = Vector_new();
    // The texts come from new[]; the check above expects Vector_deleteAll to release each with
    // delete[] and to skip the null element.
    Vector_add(vector, new char[4]{"abc"});
    Vector_add(vector, nullptr);
    Vector_add(vector, new char[2]{"d"});
    Vector_deleteAll(vector);
}

TEST(Vector, PrintListsEachAddress) {
    Vector* vector = filled(2);
    std::string printed = fronttest::captureStdout([&] { Vector_print(vector); });
    char expected[64];
    // Each element prints as "addr: " and its %p form plus a blank, then one newline ends the
    // line; using %p here too matches this platform's pointer format.
    snprintf(expected, sizeof expected, "addr: %p addr: %p \n", item(1), item(2));
    EXPECT_EQ(printed, expected);
    Vector_delete(vector);
}

} // namespace
