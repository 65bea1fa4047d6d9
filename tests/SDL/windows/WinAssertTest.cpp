// The Windows program's precondition checks: a broken one ends the program through the
// C runtime's assertion handler, naming the expression, the source file and the line.
#include "Map/MapArray.h"
#include "Vector/Vector.h"

#include <gtest/gtest.h>

namespace {

TEST(WinAssertDeathTest, BrokenPreconditionsEndTheProgramNamingExpressionFileAndLine) {
    Vector* vector = Vector_new();
    Vector_add(vector, nullptr);
    MapArray* map = MapArray_new(2);
    char key[] = "key";
    EXPECT_DEATH(Vector_get(nullptr, 0), "vector != NULL, file \\.\\./SDL/Vector/Vector\\.cpp, line \\d+");
    EXPECT_DEATH(Vector_size(nullptr), "vector != NULL");
    EXPECT_DEATH(Vector_get(vector, 1), "Vector_checkBounds\\(vector, index\\) != FALSE");
    EXPECT_DEATH(Vector_remove(vector, -1), "Vector_checkBounds\\(vector, index\\) != FALSE");
    EXPECT_DEATH(Vector_insert(vector, 1, nullptr), "Vector_checkBounds\\(vector, index\\) != FALSE");
    EXPECT_DEATH(Vector_newWithCapacity(0), "elements > 0");
    EXPECT_DEATH(MapArray_put(map, nullptr, nullptr), "key != NULL, file \\.\\./SDL/Map/MapArray\\.cpp");
    EXPECT_DEATH(MapArray_put(nullptr, key, nullptr), "map != NULL");
    EXPECT_DEATH(MapArray_get(map, nullptr), "key != NULL");
    EXPECT_DEATH(MapArray_toVector(nullptr), "map != NULL");
    // Kept preconditions pass.
    EXPECT_EQ(Vector_get(vector, 0), nullptr);
    EXPECT_TRUE(MapArray_put(map, key, vector));
    EXPECT_EQ(MapArray_get(map, "key"), vector);
    MapArray_delete(map);
    Vector_delete(vector);
}

} // namespace
