; memfree.asm -- MEMFREE.COM, for the tests: prints the largest block of
; conventional memory DOS can give (INT 21h 48h with BX = FFFFh answers it
; in BX, in paragraphs) as a decimal number of paragraphs and a line end
; on standard output, redirectable.
;   nasm -f bin -o MEMFREE.COM memfree.asm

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
        mov     di, text + 4            ; five digits, right to left
        mov     cx, 5
        mov     bx, 10
.digit: xor     dx, dx
        div     bx
        add     dl, '0'
        mov     [di], dl
        dec     di
        loop    .digit
        mov     ah, 0x40                ; write to handle 1
        mov     bx, 1
        mov     cx, text_end - text
        mov     dx, text
        int     0x21
        mov     ax, 0x4C00
        int     0x21

text:   db      "00000", 13, 10
text_end:
