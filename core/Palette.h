// The palette that colour references (bit 31 set) resolve against while an article is
// shown: the last activated theme's palette, copied over it whole.
#pragma once

#include "Theme.h"

// Every entry 0xEFEFEF and both counters 0 until a theme is activated.
extern Palette the_palette;
