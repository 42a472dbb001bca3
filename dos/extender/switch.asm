; switch.asm -- the mode switches both ways, the real-mode end of a BIOS or
; DOS call, INT 23h, and A20. Part of extender.asm (16-bit code).

section .text16
bits 16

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
