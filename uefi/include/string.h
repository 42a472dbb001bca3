/* string.h -- the memory operations the UEFI build gives itself
   (pcvideo_uefi.cpp): there is no C library behind the firmware. */
#ifndef UEFI_STRING_H
#define UEFI_STRING_H

#ifdef __cplusplus
extern "C" {
#endif

void *memcpy(void *to, const void *from, __SIZE_TYPE__ bytes);
void *memset(void *to, int value, __SIZE_TYPE__ bytes);

#ifdef __cplusplus
}
#endif

#endif
