; memory.asm -- memcpy and memset for the compiler's code. Part of
; extender.asm.

section .text
bits 32

; The standard copy and fill: 32-bit words from low to high, then the
; remaining bytes.
memcpy:
        push    esi
        push    edi
        mov     edi, [esp + 12]
        mov     esi, [esp + 16]
        mov     ecx, [esp + 20]
        mov     edx, ecx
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
        mov     ecx, [esp + 16]
        mov     edx, ecx
        shr     ecx, 2
        rep     stosd
        mov     ecx, edx
        and     ecx, 3
        rep     stosb
        mov     eax, [esp + 8]
        pop     edi
        ret
