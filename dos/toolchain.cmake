# The DOS build: 32-bit i486 code for our own extender, linked into an MZ
# executable. Use: cmake -B build-dos --toolchain dos/toolchain.cmake
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i486)
set(GLORIVANT_DOS ON CACHE BOOL "Build the DOS executable" FORCE)

set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_NASM_COMPILER nasm)
set(CMAKE_ASM_NASM_OBJECT_FORMAT elf32)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# A 386's instructions, scheduled for a 486: the program runs on a 386, and
# DOSBox's cores fault on CMOV and the long NOPs (0F 1F); no endbr32 either
# (dos/check-i386.sh refuses what slips through). GCC still calls memcpy
# and memset, which the extender gives with rep movsd / rep stosd.
set(CMAKE_CXX_FLAGS_INIT "-m32 -march=i386 -mtune=i486 -ffreestanding -fno-pic -fno-pie -fno-exceptions -fno-rtti \
-fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-stack-protector -fcf-protection=none -nostdlib")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-O2")
set(CMAKE_BUILD_TYPE Release CACHE STRING "")
