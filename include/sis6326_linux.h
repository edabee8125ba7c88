/*
 * Choosing the real chip on Linux x86, for hosts in C or C++ (only in a
 * driver built with LOWSCAN_LINUX_HARDWARE). Call it before detectSiS6326();
 * without it the driver runs on the simulated chip. The program needs root
 * or CAP_SYS_RAWIO; without them the first port access prints why and exits.
 */
#ifndef SIS6326_LINUX_H
#define SIS6326_LINUX_H

#ifdef __cplusplus
extern "C" {
#endif

void SiS6326_UseLinuxHardware(void);

#ifdef __cplusplus
}
#endif

#endif
