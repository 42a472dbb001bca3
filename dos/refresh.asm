; refresh.asm -- REFRESH.COM, for the frame-rate script: sets VBE mode
; 101h, times 350 refreshes (from a start of vertical retrace, Input Status
; #1, port 3DAh, bit 3, to the 350th after it) on the PIT's channel 2, a
; free count down at 1,193,182 Hz (mode 2, its gate on, the speaker off;
; the BIOS tick's channel 0 counts in mode 3, by twos, no good for this),
; puts text mode back and prints "NNNNN retraces in CCCCCCCCCC clocks" and
; a line end on standard output.
;   nasm -f bin -i dos/ -o REFRESH.COM dos/refresh.asm

bits 16
cpu 8086
org 0x100

RETRACES equ 350

        mov     ax, 0x4F02
        mov     bx, 0x101
        int     0x10
        in      al, 0x61
        and     al, 0xFC                ; the speaker off,
        or      al, 0x01                ; channel 2's gate on
        out     0x61, al
        mov     al, 0xB4                ; channel 2, both bytes, mode 2, binary
        out     0x43, al
        xor     al, al                  ; from 65536
        out     0x42, al
        out     0x42, al
        mov     dx, 0x3DA
        call    next_retrace
        call    read_pit
        mov     bp, ax                  ; the count before
        xor     si, si                  ; clocks so far, SI:DI
        xor     di, di
        mov     cx, RETRACES
.count: call    next_retrace
        call    read_pit
        mov     bx, bp
        sub     bx, ax                  ; clocks since, modulo 65536: a
        mov     bp, ax                  ; refresh is a quarter of the wrap
        add     di, bx
        adc     si, 0
        loop    .count
        mov     [clocks_low], di
        in      al, 0x61
        and     al, 0xFC
        out     0x61, al
        mov     ax, 0x0003
        int     0x10

        mov     ax, RETRACES
        mov     di, text + 4
        call    five_digits
        mov     di, text + 27           ; the clocks as ten digits
        mov     bx, 10
.digit: mov     ax, si                  ; SI:AX / 10, remainder in DX
        xor     dx, dx
        div     bx
        mov     si, ax
        mov     ax, [clocks_low]
        div     bx
        mov     [clocks_low], ax
        add     dl, '0'
        mov     [di], dl
        dec     di
        cmp     di, text + 17
        ja      .digit
        jmp     write_text_and_exit

; Out of any retrace, to the start of the next (DX = 3DAh).
next_retrace:
.out:   in      al, dx
        test    al, 8
        jnz     .out
.in:    in      al, dx
        test    al, 8
        jz      .in
        ret

; Channel 2's count in AX.
read_pit:
        mov     al, 0x80                ; latch channel 2
        out     0x43, al
        in      al, 0x42
        mov     ah, al
        in      al, 0x42
        xchg    al, ah
        ret

%include "com_text.inc"

text:   db      "00000 retraces in 0000000000 clocks", 13, 10
text_end:
clocks_low: dw  0
