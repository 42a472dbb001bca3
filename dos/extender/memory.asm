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
        cmp     edx, PUSH_LEAST         ; a large block of whole words ...
        jb      .test
        test    edi, 3
        jnz     .test
        test    dl, 3
        jnz     .test
        call    push_fill               ; ... filled from its top by the stack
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

; A large fill through the stack (the frame's clear, 307,200 bytes a pass):
; PUSHAD stores eight words in one instruction, against REP STOSD's one an
; element, every element of which the instruction count pays. The eighth
; word is ESP's own value; one MOV puts the pattern there. Called by memset
; with EDI and EDX multiples of 4, EDX at least PUSH_LEAST, the pattern in
; EAX; fills the top of the block in steps of PUSH_STEP bytes and leaves
; EDX the bytes still to fill at EDI, at least PUSH_SPARE of them. An
; interrupt meanwhile pushes onto this stack, below ESP: into bytes not yet
; filled, which the caller fills after; the reflection of an IRQ takes some
; 130 bytes of it, far less than PUSH_SPARE. Not reentrant (an interrupt
; handler calls no memset).
PUSH_LEAST equ 16384
PUSH_SPARE equ 1024
PUSH_STEP  equ 512                      ; 16 PUSHADs

push_fill:
        push    ebx
        push    esi
        push    ebp
        push    edi
        mov     ecx, edx
        sub     ecx, PUSH_SPARE
        and     ecx, -PUSH_STEP         ; the bytes the pushes fill
        sub     edx, ecx
        push    edx                     ; the bytes left at EDI
        lea     esi, [edi + edx]        ; the pushes' lowest byte ...
        mov     [push_low], esi
        add     esi, ecx                ; ... and their top
        mov     [push_esp], esp
        mov     ebx, eax
        mov     ecx, eax
        mov     edx, eax
        mov     ebp, eax
        mov     edi, eax
        mov     esp, esi
        mov     esi, eax
.step:
%rep PUSH_STEP / 32
        pushad
        mov     [esp + 12], eax         ; the word PUSHAD wrote ESP into
%endrep
        cmp     esp, [push_low]
        jne     .step
        mov     esp, [push_esp]
        pop     edx
        pop     edi
        pop     ebp
        pop     esi
        pop     ebx
        ret

section .bss
push_low:       resd    1
push_esp:       resd    1
section .text
