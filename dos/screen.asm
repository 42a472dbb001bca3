; screen.asm -- SCREEN.COM, for the tests on emulators with PC firmware
; (QEMU's debug console, Bochs's port E9h hack): writes the BIOS video mode
; and the 80 x 25 text screen, as it stands, to I/O port E9h, which those
; emulators copy to a file of the host:
;   "MODE hh" and a line end, then the screen's 25 rows without their
;   trailing blanks, each ending in a line end, then "FONT" and the 8 x 8
;   character set at F000:FA6E, codes 0..127, a line of 16 hex digits each,
;   then "END" and a line end.
; A cell's character goes out as it is when it is printable ASCII, as '?'
; otherwise; its colour is not written. With /O on its command line the
; same text goes to standard output instead (DOSBox has no such port):
; SCREEN /O >S.TXT.
;   nasm -f bin -i dos/ -o SCREEN.COM dos/screen.asm

bits 16
cpu 8086
org 0x100

DEBUG_PORT equ 0xE9

        mov     si, 0x81                ; the command line: "/O" in it?
        mov     cl, [0x80]
        xor     ch, ch
.arg:   jcxz    .args_done
        lodsb
        dec     cx
        cmp     al, '/'
        jne     .arg
        jcxz    .args_done
        mov     al, [si]
        or      al, 0x20
        cmp     al, 'o'
        jne     .arg
        mov     byte [to_stdout], 1
.args_done:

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
.put:   call    put_char
        add     bx, 2
        loop    .cell
.line_end:
        mov     al, 13
        call    put_char
        mov     al, 10
        call    put_char
        add     di, 160
        dec     bp
        jnz     .row

        mov     si, font_text           ; the ROM's 8 x 8 character set
        call    put_string
        mov     ax, 0xF000
        mov     es, ax
        mov     si, 0xFA6E
        mov     bp, 128
.code:  mov     cx, 8
.byte:  mov     al, [es:si]
        inc     si
        mov     dl, al
        shr     al, 1
        shr     al, 1
        shr     al, 1
        shr     al, 1
        mov     bx, hex_digits
        xlat
        call    put_char
        mov     al, dl
        and     al, 15
        xlat
        call    put_char
        loop    .byte
        mov     al, 13
        call    put_char
        mov     al, 10
        call    put_char
        dec     bp
        jnz     .code

        mov     si, end_text
        call    put_string

        mov     cx, [out_end]           ; the whole text, at once
        mov     dx, buffer
        sub     cx, dx
        cmp     byte [to_stdout], 0
        je      .port
        mov     ah, 0x40
        mov     bx, 1
        int     0x21
        jmp     .exit
.port:  mov     si, dx
.next:  lodsb
        out     DEBUG_PORT, al
        loop    .next
.exit:  mov     ax, 0x4C00
        int     0x21

; AL to the end of the text.
put_char:
        push    bx
        mov     bx, [out_end]
        mov     [bx], al
        inc     word [out_end]
        pop     bx
        ret

; The zero-ended string at DS:SI to the text.
put_string:
        lodsb
        test    al, al
        jz      .done
        call    put_char
        jmp     put_string
.done:  ret

hex_digits:     db      "0123456789ABCDEF"
mode_text:      db      "MODE 00", 13, 10, 0
font_text:      db      "FONT", 13, 10, 0
end_text:       db      "END", 13, 10, 0
to_stdout:      db      0
out_end:        dw      buffer

buffer:                                 ; the text, about 4.4 KB, past the file
