; start.asm -- the start in real mode (16-bit code below 64 KiB): the
; image's checksum, the CPU check, the checks of the image and its file,
; the memory block, then the way into protected mode. Part of extender.asm.

; The image's checksum at offset 0, written by dos/seal.sh after the link:
; over the dwords from the offset in its third word to image_end, a = the
; sum of the words, b = the sum of the successive a's (both modulo 2^32).
; The real-mode stack lies before that offset: DOS starts the program on
; it, and interrupts write to it before anything can be checked.
section .seal progbits alloc noexec write align=16
global image_seal
image_seal:     dd      0, 0, rm_stack_top, 0

section .text16 progbits alloc exec write align=16
bits 16
                times 4096 db 0
rm_stack_top:

; Up to the 386 check the code is 8086 code, so that an 8086 or a 286
; reaches the message: the assembler refuses anything newer here.
cpu 8086
start16:                        ; DS = ES = PSP, CS = SS = L
        mov     ax, cs                  ; nothing of the image is written before
        mov     ds, ax                  ; it is checked

        ; An 8086 keeps flags bits 12..15 set; a 286 in real mode keeps
        ; bits 12..14 clear.
        pushf
        pop     cx
        mov     ax, cx
        and     ax, 0x0FFF
        push    ax
        popf
        pushf
        pop     ax
        and     ax, 0xF000
        cmp     ax, 0xF000
        je      .no386
        mov     ax, cx
        or      ax, 0x7000
        push    ax
        popf
        pushf
        pop     ax
        test    ax, 0x7000
        jz      .no386
        push    cx
        popf
        jmp     is386
.no386: mov     dx, msg_no386
        mov     cx, msg_no386_bytes
; Says DS:DX, CX bytes, on standard error, and ends with status 3 (or,
; from fail_with, AL).
fail:   mov     al, 3
fail_with:
        push    ax
        mov     ah, 0x40
        mov     bx, 2
        int     0x21
        pop     ax
        mov     ah, 0x4C
        int     0x21

cpu 386
is386:
        ; A damaged file (cut short, or bytes changed on a disk or on the
        ; way) stops here, before any of it runs.
        call    image_intact
        jne     .damaged
        call    file_intact             ; AL 0: as the image, 1: damaged, 2: unread
        cmp     al, 1
        jb      .intact
        mov     dx, msg_unread
        mov     cx, msg_unread_bytes
        ja      .say
.damaged:
        mov     dx, msg_damaged
        mov     cx, msg_damaged_bytes
.say:   mov     al, 4
        jmp     fail_with
.intact:
        mov     [psp_seg], es
        mov     [dos_load_seg], ds

        ; Under EMM386, QEMM or Windows the CPU runs DOS in virtual 8086
        ; mode, where we cannot switch modes ourselves: there the VCPI
        ; server switches for us, if there is one.
        smsw    ax
        test    al, 1
        jz      .real
        call    vcpi_detect
        mov     dx, msg_v86
        mov     cx, msg_v86_bytes
        jc      fail
        mov     byte [vcpi], 1
.real:
        mov     es, [psp_seg]           ; the block: what the image needs
        mov     bx, total_paragraphs
        mov     ah, 0x4A
        int     0x21
        mov     dx, msg_memory          ; the bss and the stack would not fit
        mov     cx, msg_memory_bytes
        mov     al, 1
        jc      fail_with

        call    enable_a20              ; under VCPI too: a server may map pages above 1 MB
        mov     ax, 0x2523              ; Ctrl-C / Ctrl-Break: our handler
        mov     dx, break_handler
        int     0x21

        ; Every descriptor's base is L x 16.
        movzx   eax, word [dos_load_seg]
        shl     eax, 4
        mov     [dos_base], eax
        mov     si, gdt + 8
        mov     cx, 4
.patch: mov     ebx, eax
        mov     [si + 2], bx
        shr     ebx, 16
        mov     [si + 4], bl
        mov     [si + 7], bh
        add     si, 8
        loop    .patch
        mov     ebx, eax
        add     ebx, gdt
        mov     [gdt_desc + 2], ebx
        mov     ebx, eax
        add     ebx, idt
        mov     [idt_desc + 2], ebx
        mov     ax, [dos_load_seg]
        mov     [real_entry_ptr + 2], ax

        cmp     byte [vcpi], 0
        je      .go
        call    vcpi_setup
        jnc     .go
        cmp     byte [dos_xms_a20], 0   ; A20 back as it was, then the message
        je      .said
        mov     ah, 0x06                ; local disable A20
        call    far [dos_xms_entry]
.said:  mov     dx, msg_vcpi
        mov     cx, msg_vcpi_bytes
        jmp     fail
.go:    mov     dword [pm_esp], stack_top
        mov     dword [pm_return], first_pm
        jmp     to_pm

; ZF set when the image's dwords from rm_stack_top to image_end give the
; sums in image_seal. Real mode, DS = CS = L; the image may pass 64 KiB.
image_intact:
        push    ds
        xor     eax, eax                ; a
        xor     edx, edx                ; b
        mov     ecx, image_end
        sub     ecx, rm_stack_top
        shr     ecx, 2
        mov     si, rm_stack_top
.word:  add     eax, [si]
        add     edx, eax
        add     si, 4
        jnz     .next
        mov     bx, ds                  ; on into the next 64 KiB
        add     bx, 0x1000
        mov     ds, bx
.next:  dec     ecx
        jnz     .word
        pop     ds
        cmp     eax, [image_seal]
        jne     .done
        cmp     edx, [image_seal + 4]
.done:  ret

; AL 0 when the program's file is as long as the image or longer (a copy
; padded to a transfer's block size still runs) and its MZ header gives the
; image's length, or when DOS names no file (no environment, no path after
; it); 1 when it is shorter or its header says otherwise; 2 when the file
; it names cannot be opened or read. A copy cut short passes the checksum
; where the bytes it lacks are in memory already (an earlier load of the
; whole file there, or zeros where it ends in zeros). Real mode, DS = CS =
; L, ES = PSP; the header is read onto the stack.
file_intact:
        push    ds
        push    bp
        mov     bp, sp
        sub     sp, 32
        mov     ax, [es:0x2C]           ; the environment, then the program's path
        test    ax, ax
        jz      .intact
        mov     ds, ax
        xor     si, si
.vars:  cmp     word [si], 0
        je      .path
        inc     si
        cmp     si, 0x7FF0
        jb      .vars
        jmp     .intact
.path:  cmp     word [si + 2], 1        ; strings after the variables: the path first
        jb      .intact
        lea     dx, [si + 4]
        mov     ax, 0x3D00              ; open it to read
        int     0x21
        jc      .unopened
        mov     bx, ax
        mov     ax, ss
        mov     ds, ax
        mov     dx, sp
        mov     cx, 32
        mov     ah, 0x3F
        int     0x21
        jc      .unread
        cmp     ax, 32
        jne     .unread
        mov     ax, 0x4202              ; the length: to the end from the end
        xor     cx, cx
        xor     dx, dx
        int     0x21
        jc      .unread
        shl     edx, 16
        mov     dx, ax
        push    edx
        mov     ah, 0x3E
        int     0x21
        pop     edx
        cmp     edx, file_bytes
        jb      .damaged
        movzx   eax, word [bp - 28]     ; the header's pages of 512 bytes ...
        shl     eax, 9
        movzx   ecx, word [bp - 30]     ; ... the last one holding this many, 0 all
        jcxz    .pages
        sub     eax, 512
        add     eax, ecx
.pages: cmp     eax, file_bytes
        jne     .damaged
.intact:
        mov     al, 0
        jmp     .done
.damaged:
        mov     al, 1
        jmp     .done
.unread:
        mov     ah, 0x3E
        int     0x21
.unopened:
        mov     al, 2
.done:  mov     sp, bp
        pop     bp
        pop     ds
        ret
