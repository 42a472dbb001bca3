/* glorivant.ld -- one image linked at offset 0 behind an MZ header that
   this script writes itself. DOS loads the image at segment L with CS = L,
   IP = start16, SS = L, SP = rm_stack_top; offset X is then L:X in real
   mode and X in the extender's flat segments (base L x 16). */

OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(start16)

MZ_HEADER = 32;          /* bytes, two paragraphs */
STACK_BYTES = 8192;      /* the 32-bit stack, in bss: main into render_field, the deepest, takes 1.5 KB */

SECTIONS
{
    .header 0 : AT(0)
    {
        SHORT(0x5A4D)                           /* "MZ" */
        SHORT(file_bytes % 512)                 /* bytes in the last page */
        SHORT((file_bytes + 511) / 512)         /* pages */
        SHORT(0)                                /* relocations: none */
        SHORT(MZ_HEADER / 16)                   /* header paragraphs */
        SHORT(extra_paragraphs)                 /* minimum extra memory ... */
        SHORT(extra_paragraphs)                 /* ... = maximum: the rest stays free */
        SHORT(0)                                /* SS, from the image's start */
        SHORT(rm_stack_top)                     /* SP */
        SHORT(0)                                /* checksum */
        SHORT(start16)                          /* IP */
        SHORT(0)                                /* CS, from the image's start */
        SHORT(0x1C)                             /* relocation table */
        SHORT(0)                                /* overlay */
        . = MZ_HEADER;
    }

    /* The image's checksum first, at offset 0, where dos/seal.sh writes
       it after the link; its third word is where the checked bytes begin,
       past the real-mode stack. The start code checks the image against
       it before it runs any of it. */
    .text16 0 : AT(MZ_HEADER) { KEEP(*(.seal)) *(.text16) }
    end16 = .;

    .text ALIGN(16) : AT(MZ_HEADER + ADDR(.text)) { *(.text .text.*) }
    .rodata ALIGN(16) : AT(MZ_HEADER + ADDR(.rodata))
    {
        *(.rodata .rodata.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*))) KEEP(*(.init_array .ctors))
        __init_array_end = .;
    }
    /* A word of its own at the end, so that the file holds every byte up
       to image_end even when no object has data: the header's sizes and
       the checksum cover them. */
    .data ALIGN(16) : AT(MZ_HEADER + ADDR(.data)) { *(.data .data.*) LONG(0) . = ALIGN(16); }
    image_end = .;
    file_bytes = image_end + MZ_HEADER;

    .bss (NOLOAD) : ALIGN(16)
    {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(16);
        . += STACK_BYTES;
        stack_top = .;
        __bss_end = .;
    }
    extra_paragraphs = (__bss_end - image_end + 15) / 16;
    total_paragraphs = (0x100 + __bss_end + 15) / 16;   /* PSP, image, bss */

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.got*) *(.igot*) }
}

ASSERT(image_seal == 0, "the checksum must open the image")
ASSERT(end16 <= 0x10000, "the 16-bit start code and its data must stay below 64 KiB")
ASSERT(__bss_end < 0x9F000, "the program must fit a DOS conventional-memory block")
