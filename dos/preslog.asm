; preslog.asm -- PRESLOG.COM, for the strict-count benchmark: logs the PIT
; time of every presentation on the emulator's debug port (E9h), with no
; help from the program. Run once, it stays resident: at each INT 10h call
; of VBE function 05h that puts a window at position 0 (each presentation
; begins with one) it reads counter 0 back (status and count) and the BIOS
; tick count, and writes six bytes: 'P', the status, the count (low byte
; first) and the low 16 bits of the ticks. bench/dos_icount.sh reads them.
; The ticks and the count are read with interrupts off; a tick whose
; interrupt is still pending shows as a step back, which the script mends.
;   nasm -f bin -i dos/ -o PRESLOG.COM dos/preslog.asm

bits 16
cpu 8086
org 0x100

        jmp     start

old_10h:        dd      0

video:
        cmp     ax, 0x4F05
        jne     .chain
        test    bh, bh                  ; BH 0: set a window's position
        jnz     .chain
        test    dx, dx
        jnz     .chain
        push    ax
        push    ds
        pushf
        cli
        mov     al, 0xC2                ; read back counter 0: status, count
        out     0x43, al
        mov     al, 'P'
        out     0xE9, al
        in      al, 0x40
        out     0xE9, al
        in      al, 0x40
        out     0xE9, al
        in      al, 0x40
        out     0xE9, al
        xor     ax, ax
        mov     ds, ax
        mov     al, [0x46C]
        out     0xE9, al
        mov     al, [0x46D]
        out     0xE9, al
        popf
        pop     ds
        pop     ax
.chain: jmp     far [cs:old_10h]
resident_end:

start:
        mov     ax, 0x3510              ; keep the old vector, take it
        int     0x21
        mov     [old_10h], bx
        mov     [old_10h + 2], es
        mov     ax, 0x2510
        mov     dx, video
        int     0x21
        mov     ax, 0x3100              ; stay, up to resident_end
        mov     dx, (resident_end - $$ + 0x100 + 15) / 16
        int     0x21
