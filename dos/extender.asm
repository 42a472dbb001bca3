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

; The parts, in this order (each section's contents in the order they come):
; the start in real mode, the VCPI client, the mode switches, the data
; below 64 KiB, protected mode's calls and reflection, the exceptions,
; memcpy and memset, the IDT.
%include "dos/extender/start.asm"
%include "dos/extender/vcpi.asm"
%include "dos/extender/switch.asm"
%include "dos/extender/low_data.asm"
%include "dos/extender/calls.asm"
%include "dos/extender/exceptions.asm"
%include "dos/extender/memory.asm"
%include "dos/extender/tables.asm"
