// WIN_ASSERT: the precondition checks that only the Windows program carries. A failed
// check goes to the C runtime's assertion handler with the expression's text, the
// source file and the line, and the program ends there. Elsewhere the macro is empty:
// the Linux program keeps its callers' preconditions without testing them, and the
// checked code must stay safe without it.
#pragma once

#ifdef _WIN32
#include <assert.h>

// Some checks compare with the Windows boolean; the text names it as written.
#ifndef FALSE
#define FALSE 0
#endif

#define WIN_ASSERT(expression) ((expression) ? (void)0 : _assert(#expression, __FILE__, __LINE__))
#else
#define WIN_ASSERT(expression) ((void)0)
#endif
