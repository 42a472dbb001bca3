; screen.asm -- SCREEN.COM, for the tests on emulators with PC firmware
; (QEMU's debug console, Bochs's port E9h hack): writes the BIOS video mode
; and the 80 x 25 text screen, as it stands, to I/O port E9h, which those
; emulators copy to a file of the host:
;   "MODE hh" and a line end, then the screen's 25 rows without their
;   trailing blanks, each ending in a line end, then "END" and a line end.
; A cell's character goes out as it is when it is printable ASCII, as '?'
; otherwise; its colour is not written.
;   nasm -f bin -i dos/ -o SCREEN.COM dos/screen.asm

bits 16
cpu 8086
org 0x100

DEBUG_PORT equ 0xE9

        xor     ax, ax
        mov     es, ax
        mov     al, [es:0x449]          ; the BIOS's current video mode
        mov     [mode_text + 5], al
        mov     cl, 4
        shr     byte [mode_text + 5], cl
        and     al, 15
        mov     [mode_text + 6], al
        mov     bx, hex_digits
        mov     al, [mode_text + 5]
        xlat
        mov     [mode_text + 5], al
        mov     al, [mode_text + 6]
        xlat
        mov     [mode_text + 6], al
        mov     si, mode_text
        call    put_string

        mov     ax, 0xB800              ; the colour text screen
        mov     es, ax
        xor     di, di                  ; the row's first cell
        mov     bp, 25
.row:   lea     bx, [di + 158]          ; CX: the cells up to the last non-blank one
        mov     cx, 80
.trim:  mov     al, [es:bx]
        cmp     al, ' '
        je      .blank
        test    al, al
        jnz     .found
.blank: sub     bx, 2
        loop    .trim
.found: mov     bx, di
        jcxz    .line_end
.cell:  mov     al, [es:bx]
        cmp     al, ' '
        jb      .odd
        cmp     al, '~'
        jbe     .put
.odd:   mov     al, '?'
.put:   out     DEBUG_PORT, al
        add     bx, 2
        loop    .cell
.line_end:
        mov     al, 13
        out     DEBUG_PORT, al
        mov     al, 10
        out     DEBUG_PORT, al
        add     di, 160
        dec     bp
        jnz     .row

        mov     si, end_text
        call    put_string
        mov     ax, 0x4C00
        int     0x21

; The zero-ended string at DS:SI to the port.
put_string:
        lodsb
        test    al, al
        jz      .done
        out     DEBUG_PORT, al
        jmp     put_string
.done:  ret

hex_digits:     db      "0123456789ABCDEF"
mode_text:      db      "MODE 00", 13, 10, 0
end_text:       db      "END", 13, 10, 0
