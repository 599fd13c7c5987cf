// The system's GL 1.1 and GLU headers, for the binding's table. The SDK's <GL/gl.h> pulls in
// <windows.h> unless its calling-convention macros exist: they are given here for the
// headers alone, so no Win32 name leaks into the portable code that includes the table.
#pragma once

#if !defined(APIENTRY)
#define APIENTRY __stdcall
#define LORVANE_DEFINED_APIENTRY
#endif
#if !defined(WINGDIAPI)
#define WINGDIAPI __declspec(dllimport)
#define LORVANE_DEFINED_WINGDIAPI
#endif
#if !defined(CALLBACK)
#define CALLBACK __stdcall
#define LORVANE_DEFINED_CALLBACK
#endif

#include <GL/gl.h>
#include <GL/glu.h>

#if defined(LORVANE_DEFINED_APIENTRY)
#undef APIENTRY
#undef LORVANE_DEFINED_APIENTRY
#endif
#if defined(LORVANE_DEFINED_WINGDIAPI)
#undef WINGDIAPI
#undef LORVANE_DEFINED_WINGDIAPI
#endif
#if defined(LORVANE_DEFINED_CALLBACK)
#undef CALLBACK
#undef LORVANE_DEFINED_CALLBACK
#endif
