; tables.asm -- the IDT and the table of its handlers. Part of
; extender.asm.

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
