/*
 * Keeps a growable array of void pointers in malloc'd memory, doubling it when an add or insert
 * finds it full. Each function asserts a non-null vector and, when the assert is not active,
 * answers a neutral value (null, false, 0 or -1) instead. Index-taking calls accept only 0 <=
 * index < count, through Vector_checkBounds. Vector_deleteAll frees each element with delete[] as
 * a char array, so it suits only elements made that way, such as newText's copies.
 */
#include "Vector/Vector.h"

#include "WinAssert.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

// Doubles the array when it is full. A capacity of 0 (never made here, but cheap to
// survive) grows to 1. False when the new array cannot be had; the vector is unchanged.
bool Vector_growIfFull(Vector* vector) {
    if (vector->count < vector->capacity) return true;
    // Past INT_MAX / 2, doubling the count would overflow an int.
    if (vector->count > INT_MAX / 2) return false;
    // Example: count 4 and capacity 4 become capacity 8.
    int capacity = vector->count > 0 ? 2 * vector->count : 1;
    void** items = static_cast<void**>(malloc(sizeof(void*) * static_cast<size_t>(capacity)));
    if (!items) return false;
    for (int i = 0; i < vector->count; i++)
        items[i] = vector->items[i];
    free(vector->items);
    vector->items = items;
    vector->capacity = capacity;
    return true;
}

} // namespace

Vector* Vector_newWithCapacity(int elements) {
    WIN_ASSERT(elements > 0);
    // When the assert is not active, a count below 1 is raised to 1, so the array is never empty
    // of room.
    if (elements < 1) elements = 1;
    Vector* vector = static_cast<Vector*>(malloc(sizeof(Vector)));
    if (!vector) return nullptr;
    vector->items = static_cast<void**>(malloc(sizeof(void*) * static_cast<size_t>(elements)));
    if (!vector->items) {
        free(vector);
        return nullptr;
    }
    vector->capacity = elements;
    vector->count = 0;
    return vector;
}

Vector* Vector_new(void) {
    return Vector_newWithCapacity(2);
}

void Vector_delete(Vector* vector) {
    WIN_ASSERT(vector != NULL);
    if (!vector) return;
    free(vector->items);
    free(vector);
}

void Vector_deleteAll(Vector* vector) {
    WIN_ASSERT(vector != NULL);
    if (!vector) return;
    for (int i = 0; i < vector->count; i++)
        delete[] static_cast<char*>(vector->items[i]);
    Vector_delete(vector);
}

bool Vector_add(Vector* vector, void* element) {
    WIN_ASSERT(vector != NULL);
    if (!vector || !Vector_growIfFull(vector)) return false;
    vector->items[vector->count++] = element;
    return true;
}

void* Vector_get(Vector* vector, int index) {
    WIN_ASSERT(vector != NULL);
    WIN_ASSERT(Vector_checkBounds(vector, index) != FALSE);
    if (!Vector_checkBounds(vector, index)) return nullptr;
    return vector->items[index];
}

bool Vector_set(Vector* vector, int index, void* element) {
    WIN_ASSERT(vector != NULL);
    WIN_ASSERT(Vector_checkBounds(vector, index) != FALSE);
    if (!Vector_checkBounds(vector, index)) return false;
    vector->items[index] = element;
    return true;
}

int Vector_size(Vector* vector) {
    WIN_ASSERT(vector != NULL);
    return vector ? vector->count : 0;
}

void** Vector_getArray(Vector* vector) {
    WIN_ASSERT(vector != NULL);
    return vector ? vector->items : nullptr;
}

int Vector_indexOf(Vector* vector, void* element) {
    WIN_ASSERT(vector != NULL);
    // Pointers are compared, not what they point to; the first match wins.
    for (int i = 0; i < Vector_size(vector); i++) {
        if (vector->items[i] == element) return i;
    }
    return -1;
}

void* Vector_remove(Vector* vector, int index) {
    WIN_ASSERT(vector != NULL);
    WIN_ASSERT(Vector_checkBounds(vector, index) != FALSE);
    if (!Vector_checkBounds(vector, index)) return nullptr;
    void* element = vector->items[index];
    // Later items shift down one place to keep their order, so a removal costs up to count moves.
    for (int i = index + 1; i < vector->count; i++)
        vector->items[i - 1] = vector->items[i];
    vector->count--;
    return element;
}

bool Vector_insert(Vector* vector, int index, void* element) {
    WIN_ASSERT(vector != NULL);
    WIN_ASSERT(Vector_checkBounds(vector, index) != FALSE);
    // The index must name an existing element, so an empty vector takes no insert and appending
    // goes through Vector_add.
    if (!Vector_checkBounds(vector, index) || !Vector_growIfFull(vector)) return false;
    for (int i = vector->count; i > index; i--)
        vector->items[i] = vector->items[i - 1];
    vector->items[index] = element;
    vector->count++;
    return true;
}

void Vector_clear(Vector* vector) {
    WIN_ASSERT(vector != NULL);
    // Neither the elements nor the array are freed, and the capacity stays.
    if (vector) vector->count = 0;
}

void Vector_print(Vector* vector) {
    WIN_ASSERT(vector != NULL);
    if (!vector) return;
    for (int i = 0; i < vector->count; i++)
        printf("addr: %p ", vector->items[i]);
    printf("\n");
}

void* Vector_removeLast(Vector* vector) {
    WIN_ASSERT(vector != NULL);
    if (Vector_size(vector) == 0) return nullptr;
    return Vector_remove(vector, vector->count - 1);
}

void Vector_reverse(Vector* vector) {
    WIN_ASSERT(vector != NULL);
    int count = Vector_size(vector);
    // Example: a count of 5 swaps 0 with 4 and 1 with 3, leaving the middle in place.
    for (int i = 0; i < count / 2; i++) {
        void* low = Vector_get(vector, i);
        Vector_set(vector, i, Vector_get(vector, count - 1 - i));
        Vector_set(vector, count - 1 - i, low);
    }
}

bool Vector_checkBounds(Vector* vector, int index) {
    if (index < 0) return false;
    // A null vector has size 0 here, so every index is out of bounds.
    return index < Vector_size(vector);
}
