/* string.h -- the two memory operations the DOS build gives (extender.asm). */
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
