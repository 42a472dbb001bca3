; vcpi.asm -- the VCPI client: is there a server, and the page directory,
; GDT, IDT and TSS it switches to. Part of extender.asm (16-bit code).

section .text16
bits 16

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
