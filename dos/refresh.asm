; refresh.asm -- REFRESH.COM, for the frame-rate script: sets VBE mode
; 101h, counts the starts of vertical retrace (Input Status #1, port 3DAh,
; bit 3) over 91 BIOS timer ticks (5.0 s), puts text mode back and prints
; "NNNNN retraces in 91 ticks" and a line end on standard output.
;   nasm -f bin -i dos/ -o REFRESH.COM dos/refresh.asm

bits 16
cpu 8086
org 0x100

TICKS   equ 91

        mov     ax, 0x4F02
        mov     bx, 0x101
        int     0x10
        xor     ax, ax
        mov     es, ax
        mov     si, [es:0x46C]          ; the BIOS tick count's low word
.edge:  cmp     si, [es:0x46C]          ; from the start of a tick
        je      .edge
        mov     si, [es:0x46C]
        xor     cx, cx
        mov     dx, 0x3DA
.count: in      al, dx                  ; out of any retrace ...
        test    al, 8
        jnz     .count
.wait:  in      al, dx                  ; ... to the start of the next
        test    al, 8
        jz      .wait
        inc     cx
        mov     ax, [es:0x46C]
        sub     ax, si
        cmp     ax, TICKS
        jb      .count
        mov     ax, 0x0003
        int     0x10

        mov     ax, cx
        mov     di, text + 4
        call    five_digits
        jmp     write_text_and_exit

%include "com_text.inc"

text:   db      "00000 retraces in 91 ticks", 13, 10
text_end:
