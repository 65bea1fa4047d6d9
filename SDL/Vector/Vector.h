// Vector: a growable array of untyped pointers, in the style of the small C libraries
// the front end is built on. It never copies, owns or interprets the elements (only
// Vector_deleteAll releases them) and has no lock: its user guards it.
//
// Every operation checks its arguments in every build: a null vector or an index out of
// range is refused (a null, -1 or false answer, nothing changed), never an overrun.
// The Windows program also asserts these preconditions (WIN_ASSERT): there a broken
// one ends the program with the failed expression, file and line.
#pragma once

typedef struct Vector {
    int capacity; // slots in items; at least 1
    int count;    // elements held, in slots 0 .. count - 1
    void** items; // malloc'd, owned by the Vector
} Vector;

// A new empty Vector with room for `elements` (a count below 1 gives 1 slot), or null
// when memory runs out. Release it with Vector_delete or Vector_deleteAll.
Vector* Vector_newWithCapacity(int elements);
// A new empty Vector with 2 slots, or null when memory runs out.
Vector* Vector_new(void);
// Frees the items array and the record; the elements stay their owners'.
void Vector_delete(Vector* vector);
// Releases every non-null element with delete[] (they must come from new[]), then the Vector.
void Vector_deleteAll(Vector* vector);
// Appends; doubles the capacity first when full. False (nothing changed) when the
// vector is null or the larger array cannot be had.
bool Vector_add(Vector* vector, void* element);
// The element at index; null for a null vector or an index out of range.
void* Vector_get(Vector* vector, int index);
// Replaces the element at index without releasing the old one; false when refused.
bool Vector_set(Vector* vector, int index, void* element);
// Number of elements; 0 for a null vector.
int Vector_size(Vector* vector);
// The items array itself (no copy), valid until the next growth.
void** Vector_getArray(Vector* vector);
// Index of the first element equal to the pointer, -1 when none.
int Vector_indexOf(Vector* vector, void* element);
// Takes the element at index out and answers it; later elements move down. Null when refused.
void* Vector_remove(Vector* vector, int index);
// Stores element at index (0 <= index < count, so it never appends) after moving the
// elements from index on up by one; grows first when full. False when refused.
bool Vector_insert(Vector* vector, int index, void* element);
// Count 0; capacity and array kept; nothing released.
void Vector_clear(Vector* vector);
// Prints "addr: %p " for each element and one newline on standard output.
void Vector_print(Vector* vector);
// Removes and answers the last element; null when empty.
void* Vector_removeLast(Vector* vector);
// Reverses the order in place.
void Vector_reverse(Vector* vector);
// True when index names an element: 0 <= index < count.
bool Vector_checkBounds(Vector* vector, int index);
