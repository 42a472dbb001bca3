; memory.asm -- memcpy and memset for the compiler's code. Part of
; extender.asm.

section .text
bits 32

; The standard copy and fill: 32-bit words from low to high, then the
; remaining bytes. The words go in reps of at most CHUNK: DOSBox's
; recompiler charges a rep shorter than the cycles left in its time slice
; as one instruction and a longer one the whole rest of the slice (one
; frame's clear, 76,800 words, cost it up to 77,000 cycles; its 16,384-word
; copies, often nothing). A 486 pays every word either way, and four
; instructions more a chunk.
CHUNK   equ     1024

memcpy:
        push    esi
        push    edi
        mov     edi, [esp + 12]
        mov     esi, [esp + 16]
        mov     edx, [esp + 20]
        jmp     .test
.chunk:
        mov     ecx, CHUNK
        rep     movsd
        sub     edx, 4 * CHUNK
.test:
        cmp     edx, 4 * CHUNK
        jae     .chunk
        mov     ecx, edx
        shr     ecx, 2
        rep     movsd
        mov     ecx, edx
        and     ecx, 3
        rep     movsb
        mov     eax, [esp + 12]
        pop     edi
        pop     esi
        ret

memset:
        push    edi
        mov     edi, [esp + 8]
        movzx   eax, byte [esp + 12]
        imul    eax, eax, 0x01010101
        mov     edx, [esp + 16]
        jmp     .test
.chunk:
        mov     ecx, CHUNK
        rep     stosd
        sub     edx, 4 * CHUNK
.test:
        cmp     edx, 4 * CHUNK
        jae     .chunk
        mov     ecx, edx
        shr     ecx, 2
        rep     stosd
        mov     ecx, edx
        and     ecx, 3
        rep     stosb
        mov     eax, [esp + 8]
        pop     edi
        ret
