; dostime.asm -- DOSTIME.COM, for the tests: prints DOS's time of day
; (INT 21h 2Ch, which DOS keeps from the BIOS timer ticks) as
; "HH:MM:SS.CC" and a line end on standard output, redirectable.
;   nasm -f bin -i dos/ -o DOSTIME.COM dos/dostime.asm

bits 16
cpu 8086
org 0x100

        mov     ah, 0x2C
        int     0x21                    ; CH hours, CL minutes, DH seconds, DL 1/100
        mov     di, text
        mov     al, ch
        call    two_digits
        mov     al, cl
        call    two_digits
        mov     al, dh
        call    two_digits
        mov     al, dl
        call    two_digits
        jmp     write_text_and_exit

%include "com_text.inc"

; AL (0..99) as two digits at DI; DI moves past them and their separator.
two_digits:
        aam                             ; AH = AL / 10, AL = AL % 10
        add     ax, '00'
        mov     [di], ah
        mov     [di + 1], al
        add     di, 3
        ret

text:   db      "00:00:00.00", 13, 10
text_end:
