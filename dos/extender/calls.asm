; calls.asm -- protected mode's side: the first entry, BIOS and DOS calls
; through real mode, and hardware interrupts reflected to real mode. Part
; of extender.asm.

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
