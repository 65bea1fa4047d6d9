// What the platform layers share: texts built from parts, and the folder listing, whose
// rules are the same on every system (only the prefix naming the working folder differs).
#pragma once

#include "Vector/Vector.h"

// A new[] text of the three parts run together, or null when memory runs out.
char* platformText(const char* first, const char* second = "", const char* third = "");

// The per-user path kept in field: on the first call the text of folder(), separator and
// name is built and stored there; later calls answer it without asking folder() again.
// Null when memory runs out (and the next call tries again).
const char* platformKeptPath(char*& field, const char* (*folder)(), const char* separator, const char* name);

// Makes every folder along path with makeFolder: each part that ends before one of the
// separators, then the whole path. Failures (a folder that exists) are ignored.
void platformMakeFolders(const char* path, const char* separators, int (*makeFolder)(const char*));

// Whether a link address must not reach a browser: it has no character that is neither
// an ASCII blank nor a control character (it is empty, or blanks only: no address at
// all), or the first such character is one of switches, or is not ASCII (a byte of 0x80
// or more), and could reach the browser as an option. Browsers trim leading blanks
// before they look for a switch, and some trim Unicode blanks too (U+00A0, U+3000, in
// UTF-8 or in a Windows code page), which a byte-wise test cannot tell from letters; web
// and mail addresses start in ASCII.
bool platformLinkIsRefused(const char* url, const char* switches);

// Turns the MO3 module at path into the plain module "unpackedmod" in a private folder
// kept in folder: made by makeFolder (a new text, or null) on first use, reused by every
// later unpacking, each overwriting the last module. runTool runs unmo3 with "-s",
// module and output and answers its exit status (anything but 0 is a failure). A module
// path starting with '-' gets prefix in front, so it never reaches unmo3 as an option.
// Answers the output path as a new text; on failure null, and the folder is removed.
char* platformUnpackMo3(char*& folder, char* (*makeFolder)(), const char* separator, const char* prefix,
                        const char* path, long (*runTool)(const char* module, const char* output),
                        int (*removeFolder)(const char*));

// Removes the folder platformUnpackMo3 made, with the module in it; folder becomes null.
void platformRemoveUnpacked(char*& folder, const char* separator, int (*removeFolder)(const char*));

// Appends a new text per entry of folder except "." and "..", in the order the system
// yields them: the bare name when folder is byte for byte prefix, else folder followed
// directly by the name. Answers the result of closing the folder, or the comparison of
// folder with prefix when the folder cannot be opened.
int platformListFolder(const char* folder, const char* prefix, Vector* out);
