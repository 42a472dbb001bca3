; field_walk_i486.asm -- the walks of field_table.cpp along a row for the
; DOS build, written out for the 486: every pixel as walk_stretch<INNERS,
; LEFTS> draws it, in fewer instructions (DOSBox charges one cycle for
; each).
;
;   void field_walk_squares(Walk *walk, int32_t count, uint8_t *line)
;
; regparm(3): walk in eax, count in edx, line in ecx. Walks a row's squares,
; walk[0] .. walk[count - 1] in the order of their columns (a Walk: column,
; end, stretch; 12 bytes), as walk_squares in field_table.cpp does: the
; walk furthest behind goes on up to where the next one stands or to its
; end, two that meet go on as one to the later end, until each has passed
; its end. A walk, through the row's stretches from its own on (the one
; that holds its column, or one before it): a pixel's sum is its blobs'
; parts; above 100 it is drawn in colour (sum - 100) / 10 and the walk
; steps on, below 82 it jumps 6 columns, else it steps on. The walks are
; left as they stopped.
;
; A stretch (field_table.cpp's Stretch): where its columns end (until) and
; its loop, inners * 4 + lefts (+ 16 for a pair); its three terms, biased
; to column 0: the inner ones (words, read at the column), then the near
; ones (bytes), first those read forwards at the column, then the left ones,
; at minus the column; then where its ring is: a list of one or two pairs of
; columns, from the first to the second (not necessarily inside the
; stretch), ended by a start of NO_RING (2^30, never before the end), where
; every sum is known to be 101 to 2659, so that each pixel is drawn with no
; test, four a turn. A ring that ends before the walk's column or begins at
; or past where it stops is not looked at.
;
; Registers in the loops: ecx the column counted from -end up to 0 (so that
; the step's own flags end a phase), edi the row's pixels biased by that
; end, ebx, esi and ebp the three blobs' pointers (the inner and forwards
; ones biased like edi; a left one walks backwards by itself), eax the sum,
; edx a part (in a pair loop dl the pair's sum, the rest of edx 0). The
; colour comes from field_colour_table, indexed by sum - 100 for sums up to
; 2659; above, from the reciprocal of 10.

bits 32
cpu 386                             ; tuned for the 486, runs on a 386
section .note.GNU-stack noalloc noexec nowrite progbits  ; no executable stack (a host's linker asks)
section .text

extern field_colour_table           ; (sum - 100) / 10 for sum - 100 = 0 .. 2559
%define COLOURS 2560

; A Stretch, as field_table.cpp lays it out (it checks the offsets).
%define ST_UNTIL 0
%define ST_LOOP 4
%define ST_TERM 8
%define ST_RING 20
%define STRETCH_BYTES 36

; The stack frame of field_walk_squares, below the four registers it keeps.
%define BIAS (esp + 0)              ; the column the pointers are biased by
%define STRETCH (esp + 4)           ; the stretch being walked
%define LINE (esp + 8)              ; the row's pixels
%define LENGTH (esp + 12)           ; where its walk ends
%define LIMIT (esp + 16)            ; where the walk stops
%define WALKS (esp + 20)            ; the walks, in the order of their columns
%define COUNT (esp + 24)            ; and their number
%define RINGS (esp + 28)            ; the ring being walked to or through
%define LOCALS 32
; A Walk, as field_table.cpp lays it out.
%define WALK_COLUMN 0
%define WALK_END 4
%define WALK_STRETCH 8
%define WALK_BYTES 12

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

; PART slot, disp, op, into: `op into, part` for term slot's part at column
; k + disp (words for the inner ones, else bytes).
%macro PART 4                       ; slot, disp, op, into
  TERM_REG %1
  %if %1 < inners
    %3 %4, word [reg + 2 * ecx + 2 * %2]
  %elif %1 < inners + rights
    %3 %4, byte [reg + ecx + %2]
  %else
    %3 %4, byte [reg - %2]
  %endif
%endmacro

; PARTS disp: the three parts at column k + disp as eax + edx. With
; `pair` the second and third add up to a byte (field_table.cpp makes sure)
; and are added in dl, edx's upper bytes kept 0.
%macro PARTS 1                      ; disp
    PART 0, %1, movzx, eax
  %if pair
    PART 1, %1, mov, dl
    PART 2, %1, add, dl
  %else
    PART 1, %1, movzx, edx
    add eax, edx
    PART 2, %1, movzx, edx
  %endif
%endmacro

; TERM_SUM disp, extra: the sum of the three parts at column k + disp,
; plus `extra`, into eax; edx a part.
%macro TERM_SUM 2                   ; disp, extra
    PARTS %1
    lea eax, [eax + edx + %2]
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
; (BIAS, or 0 with REBIAS first); the flags of k - end, negative while
; there are columns.
%macro REBIAS 0-1
  %ifidn %1, first
    mov [BIAS], eax
  %else
    mov edx, eax
    sub eax, [BIAS]
    mov [BIAS], edx
  %endif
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
  %if pair
    xor edx, edx                    ; its upper bytes 0
  %endif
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
%%not_table:                        ; sum - 101, unsigned, not 0 .. 2558:
    cmp eax, 82 - 101
    jae %%step                      ; 82 .. 100
    cmp eax, -101
    jae %%jump                      ; below 82 (no sum tops 102,000)
    inc eax                         ; above 2659: (sum - 100) / 10
    mov edx, 0xCCCCCCCD
    mul edx
    shr edx, 3
    mov [edi + ecx], dl
  %if pair
    xor edx, edx
  %endif
    jmp %%step
%%jump:
    LEFTS_BACK 6
    add ecx, 6
    js %%pixel
%%end:
%endmacro

; RING_PIXELS n: pixels k .. k + n - 1 of a ring, ecx on by n.
%macro RING_PIXELS 1
  %assign d 0
  %rep %1
    PARTS d
    mov dl, [field_colour_table - 100 + eax + edx]
    mov [edi + ecx + d], dl
    %assign d d + 1
  %endrep
    LEFTS_BACK %1
    add ecx, %1
%endmacro

; FAST: a ring, where every sum is 101 .. 2659: drawn from the table with
; no test, four pixels a turn. Only with ecx < 0; ends with ecx = 0.
%macro FAST 0
  %if pair
    xor edx, edx
  %endif
    test ecx, 1
    jz %%even
    RING_PIXELS 1
    jz %%end
%%even:
    test ecx, 2
    jz %%fours
    RING_PIXELS 2
    jz %%end
%%fours:
    RING_PIXELS 4
    jnz %%fours
%%end:
%endmacro

; WALK INNERS, LEFTS, PAIR: the loop for that mix, entered from walk_next
; with eax the stretch and ecx the column; goes back to walk_next with the
; stretch in eax and the column in ecx.
%macro WALK 3
  %assign inners %1
  %assign lefts %2
  %assign pair %3
  %assign rights 3 - inners - lefts
walk_%1_%2_%3:
    mov edi, [LINE]                 ; biased by column 0
  %assign slot 0
  %rep 3
    TERM_REG slot
    mov reg, [eax + ST_TERM + 4 * slot]
    %if slot >= inners + rights
    sub reg, ecx                    ; read at minus the column
    %endif
    %assign slot slot + 1
  %endrep
    mov edx, [eax + ST_RING]        ; the first ring that begins before
.skip:                              ; the end and ends after the column
    mov eax, [edx]
    cmp eax, [LENGTH]
    jge .plain_first
    mov eax, [edx + 4]
    cmp eax, ecx
    jg .rings_first
    add edx, 8
    jmp .skip

.rings_first:
    mov [RINGS], edx
    mov eax, [edx]
    REBIAS first
    jmp .rebiased
.rings:                             ; tested up to the ring, the ring
    mov [RINGS], edx
    mov eax, [edx]
    REBIAS
.rebiased:
    jns .ring
    CHECKED
.ring:
    mov edx, [RINGS]
    mov eax, [edx + 4]
    cmp eax, [LENGTH]
    jle .ring_end
    mov eax, [LENGTH]
.ring_end:
    REBIAS
    jns .next
    FAST
.next:                              ; another ring before the end?
    mov edx, [RINGS]
    add edx, 8
    mov eax, [edx]
    cmp eax, [LENGTH]
    jl .rings

    mov eax, [LENGTH]               ; tested to the end
    REBIAS
    jmp .plain
.plain_first:
    mov eax, [LENGTH]
    REBIAS first
.plain:
    jns .done
    CHECKED
.done:
    add ecx, [BIAS]
    mov eax, [STRETCH]
    jmp walk_next
%endmacro

; DROP n: walks n + 1 .. count - 1 one place down over walk n, at edx, one
; walk fewer (n is 0 or 1). Clobbers eax and ecx.
%macro DROP 1
    mov ecx, [COUNT]
    dec ecx
    mov [COUNT], ecx
  %assign n %1
  %rep 2 - %1
    %if n == 0
    cmp ecx, 1
    %else
    cmp ecx, 2
    %endif
    jb %%dropped
    %assign d 0
    %rep 3
    mov eax, [edx + WALK_BYTES + d]
    mov [edx + d], eax
      %assign d d + 4
    %endrep
    add edx, WALK_BYTES
    %assign n n + 1
  %endrep
%%dropped:
%endmacro

global field_walk_squares
field_walk_squares:
    push ebp
    push ebx
    push esi
    push edi
    sub esp, LOCALS
    mov [WALKS], eax
    mov [COUNT], edx
    mov [LINE], ecx
; The walks are kept in the order of their columns: the first is the one
; furthest behind, and goes on up to the second's column or to its end.
pick:
    mov ebx, [WALKS]
    mov ecx, [COUNT]
    mov eax, [ebx + WALK_END]
    cmp ecx, 1
    jb .all
    je .walk                        ; alone: to its end
    mov edx, [ebx + WALK_BYTES + WALK_COLUMN]
    cmp edx, [ebx + WALK_COLUMN]
    je .meet
    cmp edx, eax
    jge .walk
    mov eax, edx
.walk:
    mov [LIMIT], eax
    mov ecx, [ebx + WALK_COLUMN]
    mov eax, [ebx + WALK_STRETCH]
    jmp walk_next
.meet:                              ; the first two meet: the first goes on
    mov edx, [ebx + WALK_BYTES + WALK_END]
    cmp edx, eax
    jle .drop
    mov [ebx + WALK_END], edx
.drop:
    lea edx, [ebx + WALK_BYTES]
    DROP 1
    jmp pick
.all:
    add esp, LOCALS
    pop edi
    pop esi
    pop ebx
    pop ebp
    ret

; The first walk has stopped at the column in ecx, in the stretch in eax:
; past its end it is dropped, else put back in order among the others.
walk_stopped:
    mov edx, [WALKS]
    mov [edx + WALK_STRETCH], eax
    mov [edx + WALK_COLUMN], ecx
    cmp ecx, [edx + WALK_END]
    jl .order
    DROP 0
    jmp pick
.order:
    mov ebx, [COUNT]
    lea ebx, [ebx + 2 * ebx]
    lea ebx, [edx + 4 * ebx - WALK_BYTES]  ; the last walk
.place:
    cmp edx, ebx
    jae pick
    cmp ecx, [edx + WALK_BYTES + WALK_COLUMN]
    jle pick
  %assign d 0
  %rep 3
    mov eax, [edx + d]
    mov esi, [edx + WALK_BYTES + d]
    mov [edx + d], esi
    mov [edx + WALK_BYTES + d], eax
    %assign d d + 4
  %endrep
    add edx, WALK_BYTES
    jmp .place

walk_next:                          ; eax a stretch at or before the column in ecx
    cmp ecx, [LIMIT]
    jge walk_stopped
.find:
    cmp [eax + ST_UNTIL], ecx
    jg .found
    add eax, STRETCH_BYTES
    jmp .find
.found:
    mov [STRETCH], eax
    mov edx, [eax + ST_UNTIL]
    cmp edx, [LIMIT]
    jle .length
    mov edx, [LIMIT]
.length:
    mov [LENGTH], edx
    mov edx, [eax + ST_LOOP]
    jmp [walk_loops + 4 * edx]

; Every mix of three terms, with and without a pair of small ones after
; the first (never with two inner ones), and their table by loop number,
; pair * 16 + inners * 4 + lefts (0 where there is no such mix).
%assign mix_p 0
%rep 2
  %assign mix_i 0
  %rep 4 - 2 * mix_p
    %assign mix_l 0
    %rep 4 - mix_i
WALK mix_i, mix_l, mix_p
      %assign mix_l mix_l + 1
    %endrep
    %assign mix_i mix_i + 1
  %endrep
  %assign mix_p mix_p + 1
%endrep

section .rodata
walk_loops:
%assign mix 0
%rep 32
  %assign mix_p mix / 16
  %assign mix_i (mix % 16) / 4
  %assign mix_l mix % 4
  %if mix_i + mix_l <= 3 && (mix_p == 0 || mix_i <= 1)
    dd walk_ %+ mix_i %+ _ %+ mix_l %+ _ %+ mix_p
  %else
    dd 0
  %endif
  %assign mix mix + 1
%endrep
