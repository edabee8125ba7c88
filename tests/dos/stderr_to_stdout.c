/* Linked into a DOS program whose diagnostics a test reads: DOS redirection
 * catches standard output only, so standard error joins it before main. */
#include <unistd.h>

__attribute__((constructor)) static void joinStderrToStdout(void) { dup2(1, 2); }
