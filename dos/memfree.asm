; memfree.asm -- MEMFREE.COM, for the tests: prints the largest block of
; conventional memory DOS can give (INT 21h 48h with BX = FFFFh answers it
; in BX, in paragraphs) as a decimal number of paragraphs and a line end
; on standard output, redirectable.
;   nasm -f bin -i dos/ -o MEMFREE.COM dos/memfree.asm

bits 16
cpu 8086
org 0x100

        mov     ah, 0x4A                ; keep only our 64 KiB, so that the
        mov     bx, 0x1000              ; rest of memory is free to ask for
        int     0x21
        mov     ah, 0x48
        mov     bx, 0xFFFF
        int     0x21                    ; fails, with the largest block in BX
        mov     ax, bx
        mov     di, text + 4
        call    five_digits
        jmp     write_text_and_exit

%include "com_text.inc"

text:   db      "00000", 13, 10
text_end:
