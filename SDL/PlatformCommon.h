// What the platform layers share: texts built from parts, and the folder listing, whose
// rules are the same on every system (only the prefix naming the working folder differs).
#pragma once

#include "Vector/Vector.h"

// A new[] text of the three parts run together, or null when memory runs out.
char* platformText(const char* first, const char* second = "", const char* third = "");

// Appends a new text per entry of folder except "." and "..", in the order the system
// yields them: the bare name when folder is byte for byte prefix, else folder followed
// directly by the name. Answers the result of closing the folder, or the comparison of
// folder with prefix when the folder cannot be opened.
int platformListFolder(const char* folder, const char* prefix, Vector* out);
