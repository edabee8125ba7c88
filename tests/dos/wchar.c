/* Wide-character functions DJGPP's C library lacks, for GoogleTest: the
 * standard behaviour, except that towlower maps ASCII letters only. */
#include "wchar.h"

size_t wcslen(const wchar_t* s) {
  const wchar_t* p = s;
  while (*p) ++p;
  return (size_t)(p - s);
}

int wcscmp(const wchar_t* a, const wchar_t* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a < *b ? -1 : *a > *b ? 1 : 0;
}

wchar_t* wcsstr(const wchar_t* haystack, const wchar_t* needle) {
  const size_t n = wcslen(needle);
  for (; *haystack; ++haystack) {
    size_t i = 0;
    while (i < n && haystack[i] == needle[i]) ++i;
    if (i == n) return (wchar_t*)haystack;
  }
  return n == 0 ? (wchar_t*)haystack : NULL;
}

wint_t towlower(wint_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; }
