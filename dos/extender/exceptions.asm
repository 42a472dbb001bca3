; exceptions.asm -- the CPU's exceptions, told from the IRQs that share
; their vectors, handed to dos_fault. Part of extender.asm.

section .text
bits 32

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
