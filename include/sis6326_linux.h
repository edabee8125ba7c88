/*
 * Choosing the real chip on Linux x86, for hosts in C or C++ (only in a
 * driver built with LOWSCAN_LINUX_HARDWARE). Without it the driver runs on
 * the simulated chip.
 *
 *   if (!SiS6326_UseLinuxHardware()) {
 *     fprintf(stderr, "host: %s\n", SiS6326_LinuxHardwareError());
 *     return 1;
 *   }
 *   if (detectSiS6326() == 1) setSiS6326_15KHz();
 *
 * SiS6326_UseLinuxHardware() touches no port. It looks in /sys for the PCI
 * function that detection finds (the first SiS 6326, PCI 1039:6326) and
 * accepts it only as a VGA-compatible controller that is enabled and owns
 * the legacy VGA ports: the boot VGA device, or one whose legacy I/O the
 * kernel's VGA arbiter grants. Then it asks for ports 3C0h-3DFh (root or
 * CAP_SYS_RAWIO) and makes the real chip the driver's platform: 1. Any
 * refusal returns 0 with the reason, opens no port and leaves the driver on
 * the platform it had. A second card is never used in place of the first.
 * Once it has succeeded, the function and the ports are kept for the whole
 * run and later calls return 1.
 *
 * Threads: call the driver from one thread at a time. Port permission
 * belongs to a thread; a thread that reaches the ports after another has
 * opted in asks for its own at its first port access.
 *
 * The mode set blocks SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGTSTP in the
 * calling thread until sync runs again, then restores that thread's mask.
 */
#ifndef SIS6326_LINUX_H
#define SIS6326_LINUX_H

#ifdef __cplusplus
extern "C" {
#endif

int SiS6326_UseLinuxHardware(void);
/* Why the last SiS6326_UseLinuxHardware() returned 0, as one line without
 * a newline; "" after a success. Valid in the calling thread until its
 * next call of this function. */
const char *SiS6326_LinuxHardwareError(void);
/* The PCI function being driven, as "DDDD:BB:DD.F"; "" before a success.
 * Valid as SiS6326_LinuxHardwareError's text is. */
const char *SiS6326_LinuxHardwareDevice(void);

#ifdef __cplusplus
}
#endif

#endif
