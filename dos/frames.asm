; frames.asm -- FRAMES.COM, for the frame-rate script: counts a program's
; frames in DOS time, with no help from the program and nothing from the
; host's clock. Run once, it stays resident: on INT 10h it counts the
; calls of VBE function 05h that put window A at position 0 (each
; presentation begins with one), and on INT 1Ch, the BIOS timer's
; 18.2065 Hz tick, it notes the count. Run again, it prints
; "FFFFF frames in TTTTT ticks" and a line end on standard output: the
; frames presented from the first tick at which the program's loop was
; running (two presentations seen) to the last tick at which the count had
; grown, each end exact to one frame.
;   nasm -f bin -i dos/ -o FRAMES.COM dos/frames.asm

bits 16
cpu 8086
org 0x100

        jmp     start

; ---- resident -------------------------------------------------------------
signature:      db      "FRAMES1"       ; at the same offset in every copy
old_10h:        dd      0
old_1ch:        dd      0
count:          dw      0               ; window A at 0, so far
ticks:          dw      0               ; ticks since the counting began
seen:           dw      0               ; the count at the tick before
first_count:    dw      0               ; at the first tick of the loop
first_tick:     dw      0
last_count:     dw      0               ; at the last tick it had grown
last_tick:      dw      0
started:        db      0

video:
        cmp     ax, 0x4F05
        jne     .chain
        test    bx, bx                  ; BH 0: set; BL 0: window A
        jnz     .chain
        test    dx, dx
        jnz     .chain
        inc     word [cs:count]
.chain: jmp     far [cs:old_10h]

timer:
        push    ax
        inc     word [cs:ticks]
        mov     ax, [cs:count]
        cmp     ax, [cs:seen]
        je      .done
        mov     [cs:seen], ax
        cmp     byte [cs:started], 0
        jne     .last
        cmp     ax, 2
        jb      .done
        mov     byte [cs:started], 1
        mov     [cs:first_count], ax
        push    ax
        mov     ax, [cs:ticks]
        mov     [cs:first_tick], ax
        pop     ax
.last:  mov     [cs:last_count], ax
        mov     ax, [cs:ticks]
        mov     [cs:last_tick], ax
.done:  pop     ax
        jmp     far [cs:old_1ch]
resident_end:

; ---- transient ------------------------------------------------------------
start:
        xor     ax, ax
        mov     es, ax
        mov     es, [es:0x10 * 4 + 2]   ; the segment INT 10h goes to
        mov     si, signature
        mov     di, si
        mov     cx, 7
        repe    cmpsb
        je      report

        mov     ax, 0x3510              ; install: keep the old vectors ...
        int     0x21
        mov     [old_10h], bx
        mov     [old_10h + 2], es
        mov     ax, 0x351C
        int     0x21
        mov     [old_1ch], bx
        mov     [old_1ch + 2], es
        mov     ax, 0x2510              ; ... and take them
        mov     dx, video
        int     0x21
        mov     ax, 0x251C
        mov     dx, timer
        int     0x21
        mov     ax, 0x3100              ; stay, up to resident_end
        mov     dx, (resident_end - $$ + 0x100 + 15) / 16
        int     0x21

report:                                 ; ES: the resident copy
        mov     ax, [es:last_count]
        sub     ax, [es:first_count]
        mov     di, text + 4
        call    five_digits
        mov     ax, [es:last_tick]
        sub     ax, [es:first_tick]
        mov     di, text + 20
        call    five_digits
        jmp     write_text_and_exit

%include "com_text.inc"

text:   db      "00000 frames in 00000 ticks", 13, 10
text_end:
