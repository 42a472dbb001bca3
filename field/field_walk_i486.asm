; field_walk_i486.asm -- the stretch loops of field_table.cpp for the DOS
; build, written out for the 486: every pixel as walk_stretch<INNERS, LEFTS>
; draws it, in fewer instructions (DOSBox charges one cycle for each).
;
;   int32_t field_walk_I_L(const void *const terms[10], uint8_t *at,
;                          int32_t k, int32_t length)
;
; regparm(3): terms in eax, at in edx, k in ecx, length on the stack.
;
; terms: the stretch's inner pointers (words, read at k) and then its near
; pointers (bytes: right ones read at k from terms[3] on, left ones read at
; -k from terms[5] back): I inner, L left and the rest right. From column
; k, while k < length, a pixel's sum is its blobs' parts; above 100 it is
; drawn in colour (sum - 100) / 10 and the walk steps on, below 82 it jumps
; 6 columns, else it steps on. Gives the column where the walk stopped
; (length or up to 5 past it).
;
; terms[6..9], as dwords: a blob's ring, columns terms[6] .. terms[7] - 1
; and terms[8] .. terms[9] - 1 (in order, not necessarily inside 0 ..
; length), where every sum is known to be 101 to 2659: there each pixel is
; drawn with no test, two a turn. terms[6] >= length: no ring.
;
; Registers in the loops: ecx the column counted from -end up to 0 (so that
; the step's own flags end a phase), edi the row's pixels biased by that
; end, ebx, esi and ebp the three blobs' pointers (the inner and right ones
; biased like edi; a left one walks backwards by itself), eax the sum, edx
; a part. The colour comes from field_colour_table, indexed by sum - 100
; for sums up to 2659; above, from the reciprocal of 10. On the stack: the
; terms, and the column the pointers are biased by.

bits 32
cpu 386                             ; tuned for the 486, runs on a 386
section .note.GNU-stack noalloc noexec nowrite progbits  ; no executable stack (a host's linker asks)
section .text

extern field_colour_table           ; (sum - 100) / 10 for sum - 100 = 0 .. 2559
%define COLOURS 2560

; TERM_REG n: the register of term slot n.
%macro TERM_REG 1
  %if %1 == 0
    %define reg ebx
  %elif %1 == 1
    %define reg esi
  %else
    %define reg ebp
  %endif
%endmacro

; TERM_SUM into, disp: the sum of the three parts at column k + disp into
; `into` (eax), edx a part; the last part added by lea with `extra`.
%macro TERM_SUM 2                   ; disp, extra
  %assign slot 0
  %rep 3
    TERM_REG slot
    %if slot == 0
      %define into eax
    %else
      %define into edx
    %endif
    %if slot < inners
    movzx into, word [reg + 2 * ecx + 2 * %1]
    %elif slot < inners + rights
    movzx into, byte [reg + ecx + %1]
    %else
    movzx into, byte [reg - %1]
    %endif
    %if slot == 1
    add eax, edx
    %elif slot == 2
    lea eax, [eax + edx + %2]
    %endif
    %assign slot slot + 1
  %endrep
%endmacro

; LEFTS_BACK n: the left terms' pointers n columns on (they walk backwards).
%macro LEFTS_BACK 1
  %assign slot inners + rights
  %rep lefts
    TERM_REG slot
    %if %1 == 1
    dec reg
    %else
    sub reg, %1
    %endif
    %assign slot slot + 1
  %endrep
%endmacro

; REBIAS end: the pointers and the column biased by the column `end`
; (eax, which it clobbers) instead of the one they are biased by now
; ([esp + 4]); the flags of k - end, negative while there are columns.
%macro REBIAS 0
    mov edx, eax
    sub eax, [esp + 4]
    mov [esp + 4], edx
    add edi, eax
  %assign slot 0
  %rep inners + rights
    TERM_REG slot
    %if slot < inners
    lea reg, [reg + 2 * eax]
    %else
    add reg, eax
    %endif
    %assign slot slot + 1
  %endrep
    sub ecx, eax
%endmacro

; CHECKED: every test, while ecx < 0; ends with ecx >= 0.
%macro CHECKED 0
%%pixel:
    TERM_SUM 0, -101                ; the sum less 101
    cmp eax, COLOURS - 1
    jae %%not_table
    mov dl, [field_colour_table + 1 + eax]
    mov [edi + ecx], dl
%%step:
    LEFTS_BACK 1
    inc ecx
    js %%pixel
    jmp %%end
%%not_table:                        ; sum - 101 is not 0 .. 2558
    cmp eax, 82 - 101
    jl %%jump                       ; below 82
    test eax, eax
    js %%step                       ; 82 .. 100
    inc eax                         ; above 2659: (sum - 100) / 10
    mov edx, 0xCCCCCCCD
    mul edx
    shr edx, 3
    mov [edi + ecx], dl
    jmp %%step
%%jump:
    LEFTS_BACK 6
    add ecx, 6
    js %%pixel
%%end:
%endmacro

; FAST: a ring, where every sum is 101 .. 2659: drawn from the table with
; no test, two pixels a turn. Only with ecx < 0; ends with ecx = 0.
%macro FAST 0
    test ecx, 1
    jz %%pair
    TERM_SUM 0, 0
    mov dl, [field_colour_table - 100 + eax]
    mov [edi + ecx], dl
    LEFTS_BACK 1
    inc ecx
    jz %%end
%%pair:
    TERM_SUM 0, 0
    mov dl, [field_colour_table - 100 + eax]
    mov [edi + ecx], dl
    TERM_SUM 1, 0
    mov dl, [field_colour_table - 100 + eax]
    mov [edi + ecx + 1], dl
    LEFTS_BACK 2
    add ecx, 2
    jnz %%pair
%%end:
%endmacro

; PHASE_END n: into eax, where phase n ends: terms[6 + n], or the length
; if less.
%macro PHASE_END 1
    mov eax, [esp]
    mov eax, [eax + 24 + 4 * %1]
    cmp eax, [esp + 28]
    jle %%in
    mov eax, [esp + 28]
%%in:
%endmacro

%macro WALK 2                       ; INNERS, LEFTS
  %assign inners %1
  %assign lefts %2
  %assign rights 3 - inners - lefts
global field_walk_%1_%2
field_walk_%1_%2:
    push ebp
    push ebx
    push esi
    push edi
    sub esp, 8
    mov [esp], eax                  ; terms
    mov dword [esp + 4], 0          ; biased by column 0
    mov edi, edx                    ; at
  %assign slot 0
  %assign i 0
  %rep inners
    TERM_REG slot
    mov reg, [eax + 4 * i]
    %assign slot slot + 1
    %assign i i + 1
  %endrep
  %assign i 0
  %rep rights
    TERM_REG slot
    mov reg, [eax + 12 + 4 * i]
    %assign slot slot + 1
    %assign i i + 1
  %endrep
  %assign i 0
  %rep lefts
    TERM_REG slot
    mov reg, [eax + 20 - 4 * i]
    sub reg, ecx                    ; read at -k
    %assign slot slot + 1
    %assign i i + 1
  %endrep
    mov edx, [esp + 28]             ; length
    cmp [eax + 24], edx
    jl .rings
    mov eax, edx                    ; no ring: tested to the end
    REBIAS
    jns .done
    CHECKED
    jmp .done

.rings:                             ; tested, ring, tested, ring, tested
  %assign n 0
  %rep 5
    %if n < 4
    PHASE_END n
    %else
    mov eax, [esp + 28]
    %endif
    REBIAS
    jns .next_ %+ n
    %if n % 2 == 0
    CHECKED
    %else
    FAST
    %endif
.next_ %+ n:
    %assign n n + 1
  %endrep

.done:
    mov eax, [esp + 4]
    add eax, ecx
    add esp, 8
    pop edi
    pop esi
    pop ebx
    pop ebp
    ret
%endmacro

; Every mix of three terms, and their table by loop number, inners * 4 +
; lefts (0 where the two make more than three).
%assign mix_i 0
%rep 4
  %assign mix_l 0
  %rep 4 - mix_i
WALK mix_i, mix_l
    %assign mix_l mix_l + 1
  %endrep
  %assign mix_i mix_i + 1
%endrep

section .rodata
global field_walk_loops
field_walk_loops:
%assign mix 0
%rep 16
  %assign mix_i mix / 4
  %assign mix_l mix % 4
  %if mix_i + mix_l <= 3
    dd field_walk_ %+ mix_i %+ _ %+ mix_l
  %else
    dd 0
  %endif
  %assign mix mix + 1
%endrep
