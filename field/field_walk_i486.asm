; field_walk_i486.asm -- the stretch loops of field_table.cpp for the DOS
; build, written out for the 486: every pixel as walk_stretch<INNERS, LEFTS>
; draws it, in fewer instructions (DOSBox charges one cycle for each).
;
;   int32_t field_walk_I_L(const void *const terms[6], uint8_t *at,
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
; Registers in the loop: ecx the column counted from -length up to 0 (so
; that the step's own flags end the loop), edi the row's pixels biased by
; length, ebx, esi and ebp the three blobs' pointers (the inner and right
; ones biased like edi; a left one walks backwards by itself), eax the sum,
; edx a part. The colour comes from field_colour_table, indexed by sum - 101
; for sums up to 2659; above, from the reciprocal of 10.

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
    mov edi, edx                    ; at
    mov edx, [esp + 20]             ; length
    add edi, edx
  %assign slot 0
  %assign i 0
  %rep inners
    TERM_REG slot
    mov reg, [eax + 4 * i]
    lea reg, [reg + 2 * edx]
    %assign slot slot + 1
    %assign i i + 1
  %endrep
  %assign i 0
  %rep rights
    TERM_REG slot
    mov reg, [eax + 12 + 4 * i]
    add reg, edx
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
    sub ecx, edx
    jns .done

.pixel:
  ; the sum less 101, into eax (the last part added by lea)
  %assign slot 0
  %rep 3
    TERM_REG slot
    %if slot == 0
      %define into eax
    %else
      %define into edx
    %endif
    %if slot < inners
    movzx into, word [reg + 2 * ecx]
    %elif slot < inners + rights
    movzx into, byte [reg + ecx]
    %else
    movzx into, byte [reg]
    %endif
    %if slot == 1
    add eax, edx
    %elif slot == 2
    lea eax, [eax + edx - 101]
    %endif
    %assign slot slot + 1
  %endrep
    cmp eax, COLOURS - 1
    jae .not_table
    mov dl, [field_colour_table + 1 + eax]
    mov [edi + ecx], dl
.step:
  %assign slot inners + rights
  %rep lefts
    TERM_REG slot
    dec reg
    %assign slot slot + 1
  %endrep
    inc ecx
    js .pixel
    jmp .done

.not_table:                         ; sum - 101 is not 0 .. 2558
    cmp eax, 82 - 101
    jl .jump                        ; below 82
    test eax, eax
    js .step                        ; 82 .. 100
    inc eax                         ; above 2659: (sum - 100) / 10
    mov edx, 0xCCCCCCCD
    mul edx
    shr edx, 3
    mov [edi + ecx], dl
    jmp .step

.jump:
  %assign slot inners + rights
  %rep lefts
    TERM_REG slot
    sub reg, 6
    %assign slot slot + 1
  %endrep
    add ecx, 6
    js .pixel

.done:
    mov eax, [esp + 20]
    add eax, ecx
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
