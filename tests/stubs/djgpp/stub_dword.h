/* The stand-ins' 32-bit unsigned type, defined by each header that includes
 * this and undefined at its end (so no include guard). DJGPP's unsigned long
 * is 32 bits; where long is wider, unsigned int is. */
#if __SIZEOF_LONG__ == 4
#define LOWSCAN_STUB_DWORD unsigned long
#else
#define LOWSCAN_STUB_DWORD unsigned int
#endif
