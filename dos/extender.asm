; extender.asm -- a small 32-bit DOS extender.
;
; DOS loads the image at segment L. The start code (16-bit, below 64 KiB)
; checks for a 386 in real mode, shrinks the memory block, enables A20,
; hooks INT 23h, builds a GDT whose every descriptor has base L x 16, and
; enters flat 32-bit protected mode. Offset X of the image is then the same
; variable in real mode (L:X) and in protected mode.
;
; Under a memory manager (EMM386, QEMM) DOS runs in virtual 8086 mode, and
; the manager's VCPI server makes the switches both ways: to protected mode
; with our page directory (page table 0 as the server fills it), GDT, IDT
; and TSS, back to V86 mode through its entry point. "Real mode" below is
; then V86 mode; everything else is the same.
;
; BIOS and DOS calls go back to real mode: dos_real_int stores the caller's
; registers below 64 KiB, drops to real mode, runs the interrupt with
; interrupts on, stores the registers and flags, and returns to protected
; mode. The whole call runs with interrupts off while in protected mode, so
; nothing else can take its bookkeeping in between.
;
; Protected mode runs with interrupts on. A hardware interrupt (IRQ 0-7
; arrive on vectors 8-15, IRQ 8-15 on 70h-77h, where the BIOS programs the
; PICs) is reflected to its real-mode handler through the same call, as if
; it had come in real mode, so the BIOS keeps the time of day and the
; keyboard buffer while the program runs. Vectors 8-15 are also CPU
; exceptions: the master PIC's in-service register tells which came. The
; CPU's exceptions go to dos_fault; vectors 20h-6Fh have no gate (nothing
; raises them here; one that came would be reported as exception 0Bh).

CODE32  equ 0x08
DATA32  equ 0x10
CODE16  equ 0x18
DATA16  equ 0x20
VCPI_CODE equ 0x28                      ; 0x28-0x38: the VCPI server's three descriptors
TSS_SEL equ 0x40
FLAT_DATA equ 0x48                      ; base 0: what the VCPI switch to V86 mode wants in DS

; RmRegs, as extender.h lays it out
R_EAX   equ 0
R_EBX   equ 4
R_ECX   equ 8
R_EDX   equ 12
R_ESI   equ 16
R_EDI   equ 20
R_EBP   equ 24
R_DS    equ 28
R_ES    equ 32
R_FLAGS equ 36
R_DWORDS equ 10

SLAVE_PIC_VECTORS equ 0x70              ; IRQ 8-15, as the BIOS sets the slave PIC
IDT_VECTORS equ SLAVE_PIC_VECTORS + 8

extern main
extern dos_main_returned
extern dos_fault
extern __bss_start
extern __bss_end
extern stack_top
extern __init_array_start
extern __init_array_end
extern total_paragraphs
extern image_end
extern file_bytes

global start16
global dos_real_int
global dos_real_call
global dos_base
global dos_load_seg
global dos_break_flag
global dos_xms_a20
global dos_xms_entry
global dos_message
global rm_stack_top
global memcpy
global memset

; ---------------------------------------------------------------------------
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
        call    file_intact
.damaged:
        mov     dx, msg_damaged
        mov     cx, msg_damaged_bytes
        mov     al, 4
        jne     fail_with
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

; ZF set when the program's file is as long as the image or longer (a copy
; padded to a transfer's block size still runs) and its MZ header gives the
; image's length, or when it cannot be read. A copy cut short passes the
; checksum where the bytes it lacks are in memory already (an earlier load
; of the whole file there, or zeros where it ends in zeros). Real mode,
; DS = CS = L, ES = PSP; the header is read onto the stack.
file_intact:
        push    ds
        push    bp
        mov     bp, sp
        sub     sp, 32
        mov     ax, [es:0x2C]           ; the environment, then the program's path
        test    ax, ax
        jz      .cannot
        mov     ds, ax
        xor     si, si
.vars:  cmp     word [si], 0
        je      .path
        inc     si
        cmp     si, 0x7FF0
        jb      .vars
        jmp     .cannot
.path:  cmp     word [si + 2], 1        ; strings after the variables: the path first
        jb      .cannot
        lea     dx, [si + 4]
        mov     ax, 0x3D00              ; open it to read
        int     0x21
        jc      .cannot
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
        jb      .done                   ; ZF clear
        movzx   eax, word [bp - 28]     ; the header's pages of 512 bytes ...
        shl     eax, 9
        movzx   ecx, word [bp - 30]     ; ... the last one holding this many, 0 all
        jcxz    .pages
        sub     eax, 512
        add     eax, ecx
.pages: cmp     eax, file_bytes
        jmp     .done
.unread:
        mov     ah, 0x3E
        int     0x21
        or      sp, sp                  ; ZF clear
        jmp     .done
.cannot:
        xor     ax, ax                  ; ZF set
.done:  mov     sp, bp
        pop     bp
        pop     ds
        ret

; CF clear when a VCPI server answers INT 67h DE00h.
vcpi_detect:
        xor     ax, ax
        mov     es, ax
        cmp     dword [es:0x67 * 4], 0  ; no INT 67h handler at all
        je      .none
        mov     ax, 0xDE00
        int     0x67
        test    ah, ah
        jnz     .none
        clc
        ret
.none:  stc
        ret

; VCPI: a page directory and page table 0 (the server maps the first
; megabyte in it as V86 mode sees it, and itself), the server's entry for
; the switch back, the structure for the switch to protected mode. The
; PICs must be where the IDT expects them. CF set on failure.
vcpi_setup:
        mov     ah, 0x48                ; 12 KiB from DOS: two aligned pages
        mov     bx, 3 * 4096 / 16
        int     0x21
        jc      .fail
        movzx   eax, ax
        shl     eax, 4
        add     eax, 0xFFF
        and     eax, ~0xFFF
        mov     [vcpi_pages], eax
        shr     eax, 4
        mov     es, ax
        xor     di, di
        mov     cx, 2 * 4096 / 2
        xor     ax, ax
        cld
        rep     stosw
        mov     ax, es                  ; DE01h fills page table 0 at ES:DI and
        add     ax, 4096 / 16           ; our three descriptors at DS:SI
        mov     es, ax
        xor     di, di
        mov     si, gdt + VCPI_CODE
        mov     ax, 0xDE01
        int     0x67
        test    ah, ah
        jnz     .fail
        mov     [vcpi_entry], ebx
        ; Each page of the first megabyte where V86 mode has it, as DE06h
        ; says: DOSBox-X's DE01h maps the ROM's last page (the BIOS font)
        ; elsewhere.
        xor     ecx, ecx
.page:  push    es
        push    ecx
        mov     ax, 0xDE06
        int     0x67
        pop     ecx
        pop     es
        test    ah, ah                  ; not a page it knows: as DE01h left it
        jnz     .same
        mov     eax, [es:ecx * 4]
        xor     eax, edx
        test    eax, 0xFFFFF000
        jz      .same
        and     edx, 0xFFFFF000
        or      dl, 7                   ; present, writable, user
        mov     [es:ecx * 4], edx
.same:  inc     ecx
        cmp     ecx, 256
        jb      .page
        mov     ecx, [vcpi_pages]       ; physical addresses of both pages
        shr     ecx, 12
        mov     ax, 0xDE06
        int     0x67
        test    ah, ah
        jnz     .fail
        mov     [vcpi_switch], edx      ; CR3: the page directory
        mov     ecx, [vcpi_pages]
        shr     ecx, 12
        inc     ecx
        mov     ax, 0xDE06
        int     0x67
        test    ah, ah
        jnz     .fail
        mov     eax, [vcpi_pages]
        shr     eax, 4
        mov     es, ax
        and     dx, 0xF000
        or      dl, 7                   ; present, writable, user
        mov     [es:0], edx             ; directory entry 0: page table 0
        mov     ax, 0xDE0A              ; the PICs' vectors
        int     0x67
        test    ah, ah
        jnz     .fail
        cmp     bx, 8
        jne     .fail
        cmp     cx, SLAVE_PIC_VECTORS
        jne     .fail
        mov     eax, [dos_base]
        lea     ebx, [eax + gdt_desc]
        mov     [vcpi_switch + 4], ebx
        lea     ebx, [eax + idt_desc]
        mov     [vcpi_switch + 8], ebx
        lea     ebx, [eax + vcpi_switch]
        mov     [vcpi_switch_at], ebx
        lea     ebx, [eax + tss]        ; the TSS's base
        mov     [gdt + TSS_SEL + 2], bx
        shr     ebx, 16
        mov     [gdt + TSS_SEL + 4], bl
        mov     [gdt + TSS_SEL + 7], bh
        clc
        ret
.fail:  stc
        ret

; Real mode -> protected mode; continues at [pm_return] with ESP = [pm_esp].
to_pm:
        cli
        cmp     byte [cs:vcpi], 0
        jne     .vcpi
        lgdt    [gdt_desc]
        lidt    [idt_desc]
        mov     eax, cr0
        or      al, 1
        mov     cr0, eax
        jmp     dword CODE32:pm_entry
.vcpi:  and     byte [cs:gdt + TSS_SEL + 5], 0xFD       ; our TSS not busy
        mov     esi, [cs:vcpi_switch_at]
        mov     ax, 0xDE0C              ; the server loads our tables and CR3
        int     0x67
        mov     dx, msg_vcpi            ; back here only if it refused
        mov     cx, msg_vcpi_bytes
        jmp     fail

; Protected mode, 16-bit code segment -> real mode.
to_real:
        mov     ax, DATA16              ; 64 KiB limits, as real mode wants them
        mov     ds, ax
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        mov     ss, ax
        mov     eax, cr0
        and     al, 0xFE
        mov     cr0, eax
        jmp     far [cs:real_entry_ptr]
real_entry:
        mov     ax, [cs:dos_load_seg]
        mov     ds, ax
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        mov     ss, ax
        mov     sp, rm_stack_top
        cmp     byte [vcpi], 0
        jne     .idt                    ; in V86 mode the server keeps the IDT
        lidt    [rm_idt_desc]
.idt:

        cmp     byte [rm_far_call], 0
        jne     .target_set
        movzx   bx, byte [rm_vector]    ; the handler from the vector table
        shl     bx, 2
        xor     ax, ax
        mov     es, ax
        mov     eax, [es:bx]
        mov     [rm_target], eax
.target_set:
        sti
        mov     ecx, [rm_regs + R_ECX]
        mov     edx, [rm_regs + R_EDX]
        mov     esi, [rm_regs + R_ESI]
        mov     edi, [rm_regs + R_EDI]
        mov     ebp, [rm_regs + R_EBP]
        mov     es, [rm_regs + R_ES]
        mov     ebx, [rm_regs + R_EBX]
        mov     eax, [rm_regs + R_EAX]
        push    word [rm_regs + R_DS]
        pop     ds
        cmp     byte [cs:rm_far_call], 0
        jne     .far
        pushf                           ; as INT does: flags, then IF off
        cli
.far:   call    far [cs:rm_target]
        mov     [cs:rm_regs + R_EAX], eax
        mov     [cs:rm_regs + R_EBX], ebx
        mov     [cs:rm_regs + R_ECX], ecx
        mov     [cs:rm_regs + R_EDX], edx
        mov     [cs:rm_regs + R_ESI], esi
        mov     [cs:rm_regs + R_EDI], edi
        mov     [cs:rm_regs + R_EBP], ebp
        mov     [cs:rm_regs + R_DS], ds
        mov     [cs:rm_regs + R_ES], es
        pushfd
        pop     dword [cs:rm_regs + R_FLAGS]
        cli
        mov     ax, cs
        mov     ds, ax
        jmp     to_pm

; INT 23h: DOS found Ctrl-C or Ctrl-Break. The run must not end from inside
; a real-mode call; the flag reaches the console, which hands ESC on.
break_handler:
        mov     byte [cs:dos_break_flag], 1
        iret

enable_a20:
        mov     ax, 0x4300              ; an XMS driver?
        int     0x2F
        cmp     al, 0x80
        jne     .bios
        mov     ax, 0x4310
        int     0x2F
        mov     [dos_xms_entry], bx
        mov     [dos_xms_entry + 2], es
        mov     ah, 0x05                ; local enable A20
        call    far [dos_xms_entry]
        cmp     ax, 1
        jne     .bios
        mov     byte [dos_xms_a20], 1
        ret
.bios:  call    a20_on
        jnz     .done
        mov     ax, 0x2401
        int     0x15
        call    a20_on
        jnz     .done
        in      al, 0x92                ; the fast A20 gate
        or      al, 2
        and     al, 0xFE
        out     0x92, al
        call    a20_on
        jnz     .done
        call    kbc_wait                ; the keyboard controller's output port
        mov     al, 0xD1
        out     0x64, al
        call    kbc_wait
        mov     al, 0xDF
        out     0x60, al
        call    kbc_wait
.done:  ret

; ZF clear when A20 is on: 0000:0500 and FFFF:0510 are then different bytes.
a20_on:
        push    ds
        push    es
        xor     ax, ax
        mov     ds, ax
        dec     ax
        mov     es, ax
        mov     al, [0x0500]
        mov     ah, [es:0x0510]
        push    ax
        mov     byte [0x0500], 0x00
        mov     byte [es:0x0510], 0xFF
        cmp     byte [0x0500], 0xFF
        pop     ax
        mov     [0x0500], al
        mov     [es:0x0510], ah
        pop     es
        pop     ds
        ret

kbc_wait:
        mov     cx, 0xFFFF
.loop:  in      al, 0x64
        test    al, 2
        loopnz  .loop
        ret

bits 32
pm_entry:
        mov     ax, DATA32
        mov     ds, ax
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        mov     ss, ax
        mov     esp, [pm_esp]
        cld
        jmp     [pm_return]

; ---------------------------------------------------------------------------
; Data that real mode reaches as L:X, so below 64 KiB.

align 8
gdt:    dq      0
        dw      0xFFFF, 0               ; 0x08 32-bit code, 4 GiB
        db      0, 0x9A, 0xCF, 0
        dw      0xFFFF, 0               ; 0x10 32-bit data, 4 GiB
        db      0, 0x92, 0xCF, 0
        dw      0xFFFF, 0               ; 0x18 16-bit code, 64 KiB
        db      0, 0x9A, 0x00, 0
        dw      0xFFFF, 0               ; 0x20 16-bit data, 64 KiB
        db      0, 0x92, 0x00, 0
        dq      0, 0, 0                 ; 0x28-0x38 the VCPI server's, from DE01h
        dw      tss_end - tss - 1, 0    ; 0x40 our TSS, available
        db      0, 0x89, 0x00, 0
        dw      0xFFFF, 0               ; 0x48 flat data, base 0, 4 GiB
        db      0, 0x92, 0xCF, 0
gdt_end:

gdt_desc:       dw gdt_end - gdt - 1
                dd 0
idt_desc:       dw IDT_VECTORS * 8 - 1
                dd 0
rm_idt_desc:    dw 0x3FF
                dd 0
real_entry_ptr: dw real_entry, 0
vcpi_entry:     dd 0                    ; the server's entry for the switch to V86 mode
                dw VCPI_CODE

align 4
dos_base:       dd 0
dos_xms_entry:  dd 0
pm_esp:         dd 0
pm_return:      dd 0
rm_target:      dd 0
rm_regs:        times R_DWORDS dd 0
rm_regs_ptr:    dd 0
dos_load_seg:   dw 0
psp_seg:        dw 0
rm_vector:      db 0
rm_far_call:    db 0
dos_break_flag: db 0
dos_xms_a20:    db 0
vcpi:           db 0                    ; 1: DOS runs in V86 mode under a VCPI server
dos_message:    times 96 db 0

align 4
vcpi_pages:     dd 0                    ; linear: the page directory, then page table 0
vcpi_switch_at: dd 0                    ; linear address of vcpi_switch
vcpi_switch:    dd 0                    ; CR3
                dd 0                    ; linear address of the GDTR's value
                dd 0                    ; and of the IDTR's
                dw 0                    ; LDTR
                dw TSS_SEL              ; TR
                dd pm_entry             ; CS:EIP
                dw CODE32
align 4
tss:            times 104 db 0          ; nothing in it is used: interrupts stay in ring 0
tss_end:

msg_no386:      db "glorivant: this needs a 386 or better", 13, 10
msg_no386_bytes equ $ - msg_no386
msg_damaged:    db "glorivant: GLORIVAN.EXE is damaged (cut short or changed); copy it again", 13, 10
msg_damaged_bytes equ $ - msg_damaged
msg_memory:     db "glorivant: not enough conventional memory for the program", 13, 10
msg_memory_bytes equ $ - msg_memory
msg_v86:        db "glorivant: the CPU runs DOS in virtual 8086 mode (Windows, or a memory manager"
                db " without VCPI);", 13, 10, "boot DOS without it, or with EMM386 or QEMM, to run this.", 13, 10
msg_v86_bytes   equ $ - msg_v86
msg_vcpi:       db "glorivant: the VCPI server would not give protected mode (no memory for page"
                db " tables, or the PICs moved)", 13, 10
msg_vcpi_bytes  equ $ - msg_vcpi

; ---------------------------------------------------------------------------
section .text
bits 32

; The first time in protected mode: bss, the IDT, interrupts on,
; constructors, main.
first_pm:
        mov     edi, __bss_start        ; the stack is in bss too: nothing is on it yet
        mov     ecx, __bss_end
        sub     ecx, edi
        shr     ecx, 2
        xor     eax, eax
        rep     stosd

        mov     esi, vector_stubs
        mov     edi, idt
        mov     ecx, 32
        call    gates
        mov     edi, idt + SLAVE_PIC_VECTORS * 8
        mov     ecx, 8
        call    gates
        sti

        mov     ebx, __init_array_start
.ctor:  cmp     ebx, __init_array_end
        jae     .main
        call    [ebx]
        add     ebx, 4
        jmp     .ctor
.main:  push    0
        push    0
        call    main
        push    eax
        call    dos_main_returned

; ECX interrupt gates at EDI, their handlers' addresses read from ESI.
gates:  lodsd
        mov     [edi], ax
        mov     word [edi + 2], CODE32
        mov     word [edi + 4], 0x8E00  ; present, 32-bit interrupt gate
        shr     eax, 16
        mov     [edi + 6], ax
        add     edi, 8
        loop    gates
        ret

; void dos_real_int(uint32_t vector, RmRegs *regs)
dos_real_int:
        pushfd
        cli
        mov     byte [rm_far_call], 0
        mov     eax, [esp + 8]
        mov     [rm_vector], al
        jmp     real_call

; void dos_real_call(uint32_t segment_offset, RmRegs *regs)
dos_real_call:
        pushfd
        cli
        mov     byte [rm_far_call], 1
        mov     eax, [esp + 8]
        mov     [rm_target], eax
real_call:                              ; the caller's flags on the stack
        push    ebp
        push    ebx
        push    esi
        push    edi
        mov     esi, [esp + 28]
        mov     [rm_regs_ptr], esi
        mov     edi, rm_regs
        mov     ecx, R_DWORDS
        rep     movsd
        mov     [pm_esp], esp
        mov     dword [pm_return], .back
        cmp     byte [vcpi], 0
        jne     vcpi_to_v86
        jmp     CODE16:to_real
.back:  mov     esi, rm_regs
        mov     edi, [rm_regs_ptr]
        mov     ecx, R_DWORDS
        rep     movsd
        pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        popfd
        ret

; Protected mode -> V86 mode through the VCPI server: it takes the V86
; segment registers and CS:EIP from the stack, as IRETD to V86 mode would,
; behind the far call's return address, and DS with base 0.
vcpi_to_v86:
        movzx   eax, word [dos_load_seg]
        push    eax                     ; GS
        push    eax                     ; FS
        push    eax                     ; DS
        push    eax                     ; ES
        push    eax                     ; SS
        push    dword rm_stack_top      ; ESP
        push    dword 0                 ; EFLAGS: the server's
        push    eax                     ; CS
        push    dword real_entry        ; EIP
        mov     ax, FLAT_DATA
        mov     ds, ax
        mov     ax, 0xDE0C
        call    far dword [cs:vcpi_entry]

; An interrupt to hand to real mode: the vector's real-mode handler runs
; with the registers of a fresh call (DS = ES = L; it saves what it uses),
; then the interrupted code goes on with every register as it was.
reflect_common:                         ; the vector, then EIP, CS, EFLAGS
        pushad
        cld
        sub     esp, R_DWORDS * 4
        mov     edi, esp
        mov     ecx, R_DWORDS
        xor     eax, eax
        rep     stosd
        movzx   eax, word [dos_load_seg]
        mov     [esp + R_DS], eax
        mov     [esp + R_ES], eax
        mov     eax, [esp + R_DWORDS * 4 + 32]
        push    esp
        push    eax
        call    dos_real_int
        add     esp, 8 + R_DWORDS * 4
        popad
        add     esp, 4
        iretd

; CPU exceptions: the vector and the faulting EIP go to dos_fault on a
; fresh stack; it puts the text screen back and says what happened.
%macro EXCEPTION 1
%if %1 = 8 || (%1 >= 10 && %1 <= 14) || %1 = 17
        add     esp, 4                  ; the error code
%endif
        push    dword %1
        jmp     exception_common
%endmacro

%macro REFLECT 1
        push    dword %1
        jmp     reflect_common
%endmacro

; Vectors 8-14: the IRQ when the master PIC has it in service, else the
; CPU's exception. Vector 15 is an exception the CPU never raises: always
; IRQ 7 (also the PIC's spurious interrupt, which has no in-service bit).
%macro MASTER_PIC 1
%if %1 = 15
        REFLECT %1
%else
        push    eax
        mov     al, 0x0B                ; OCW3: read the in-service register
        out     0x20, al
        in      al, 0x20
        mov     ah, al
        mov     al, 0x0A                ; and the request register again, as the BIOS leaves it
        out     0x20, al
        test    ah, 1 << (%1 - 8)
        pop     eax
        jz      %%exception
        REFLECT %1
%%exception:
        EXCEPTION %1
%endif
%endmacro

%assign v 0
%rep 32
vector_%+ v:
%if v >= 8 && v <= 15
        MASTER_PIC v
%else
        EXCEPTION v
%endif
%assign v v + 1
%endrep
%assign v SLAVE_PIC_VECTORS
%rep 8
vector_%+ v:
        REFLECT v
%assign v v + 1
%endrep

exception_common:
        pop     eax
        mov     edx, [esp]
        mov     esp, stack_top
        push    edx
        push    eax
        call    dos_fault

; The standard copy and fill: 32-bit words from low to high, then the
; remaining bytes.
memcpy:
        push    esi
        push    edi
        mov     edi, [esp + 12]
        mov     esi, [esp + 16]
        mov     ecx, [esp + 20]
        mov     edx, ecx
        shr     ecx, 2
        rep     movsd
        mov     ecx, edx
        and     ecx, 3
        rep     movsb
        mov     eax, [esp + 12]
        pop     edi
        pop     esi
        ret

memset:
        push    edi
        mov     edi, [esp + 8]
        movzx   eax, byte [esp + 12]
        imul    eax, eax, 0x01010101
        mov     ecx, [esp + 16]
        mov     edx, ecx
        shr     ecx, 2
        rep     stosd
        mov     ecx, edx
        and     ecx, 3
        rep     stosb
        mov     eax, [esp + 8]
        pop     edi
        ret

section .bss
align 8
idt:            resb IDT_VECTORS * 8

section .rodata
align 4
vector_stubs:                           ; vectors 0-31, then 70h-77h
%assign v 0
%rep 32
        dd      vector_ %+ v
%assign v v + 1
%endrep
%assign v SLAVE_PIC_VECTORS
%rep 8
        dd      vector_ %+ v
%assign v v + 1
%endrep
