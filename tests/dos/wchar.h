/* Wide-character functions DJGPP's C library lacks and GoogleTest calls
 * (wchar.c defines them). */
#ifndef LOWSCAN_TESTS_DOS_WCHAR_H
#define LOWSCAN_TESTS_DOS_WCHAR_H

#include <stddef.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

size_t wcslen(const wchar_t* s);
int wcscmp(const wchar_t* a, const wchar_t* b);
wchar_t* wcsstr(const wchar_t* haystack, const wchar_t* needle);
wint_t towlower(wint_t c);

#ifdef __cplusplus
}
#endif

#endif
