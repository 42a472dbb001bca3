/* string.h -- the two memory operations of the freestanding builds, which
   have no C library: the DOS build gives them in extender.asm, the UEFI
   build in uefi/pcvideo_uefi.cpp. */
#ifndef DOS_STRING_H
#define DOS_STRING_H

#ifdef __cplusplus
extern "C" {
#endif

void *memcpy(void *to, const void *from, __SIZE_TYPE__ bytes);
void *memset(void *to, int value, __SIZE_TYPE__ bytes);

#ifdef __cplusplus
}
#endif

#endif
