; low_data.asm -- what real mode reaches as L:X, so below 64 KiB: the
; descriptor tables, the call's bookkeeping, the TSS and the messages.
; Part of extender.asm.

section .text16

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
msg_unread:     db "glorivant: cannot read GLORIVAN.EXE", 13, 10
msg_unread_bytes equ $ - msg_unread
msg_memory:     db "glorivant: not enough conventional memory for the program", 13, 10
msg_memory_bytes equ $ - msg_memory
msg_v86:        db "glorivant: the CPU runs DOS in virtual 8086 mode (Windows, or a memory manager"
                db " without VCPI);", 13, 10, "boot DOS without it, or with EMM386 or QEMM, to run this.", 13, 10
msg_v86_bytes   equ $ - msg_v86
msg_vcpi:       db "glorivant: the VCPI server would not give protected mode (no memory for page"
                db " tables, or the PICs moved)", 13, 10
msg_vcpi_bytes  equ $ - msg_vcpi
