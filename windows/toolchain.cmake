# The Windows build: x86-64 code by mingw-w64's g++ (the POSIX threads
# variant: std::thread and std::mutex), linked statically, so that
# glorivant.exe needs no DLL beside it.
# Use: cmake -B build-windows --toolchain windows/toolchain.cmake
#            -DCMAKE_PREFIX_PATH=<the libraries windows/libraries.sh built>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_STRIP ${triple}-strip CACHE FILEPATH "")
set(CMAKE_AR ${triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-ranlib CACHE FILEPATH "")

# Headers and libraries of the target only: mingw-w64's own, and those
# given in CMAKE_PREFIX_PATH; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ZLIB_USE_STATIC_LIBS ON)  # libz.a, not the import library of zlib1.dll

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Hardened: stack cookies and the checked forms of the C library's copies
# (mingw-w64's, with libssp linked in statically), and on every PE the
# randomised high base (ASLR, 64-bit), no executable data (DEP); and the
# same bytes from every build: no time stamp in the PE header, and no
# build folder in the code (__FILE__).
set(hardening "-fstack-protector-strong -D_FORTIFY_SOURCE=2")
set(hardening "${hardening} -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
set(CMAKE_C_FLAGS_INIT "${hardening}")
set(CMAKE_CXX_FLAGS_INIT "${hardening}")
set(pe_flags "-fstack-protector-strong -Wl,--dynamicbase,--nxcompat,--high-entropy-va,--no-insert-timestamp")
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " ${pe_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${pe_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${pe_flags}")
# Tests run the executables under Wine.
find_program(GLORIVANT_WINE wine)
if(GLORIVANT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GLORIVANT_WINE})
endif()
