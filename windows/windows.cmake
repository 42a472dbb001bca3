# The Windows programs and their package, included by the top CMakeLists.txt
# in the Windows build (windows/toolchain.cmake).
#
# Two programs from one source, as Windows' own interpreters come:
# glorivant.exe is a console program (cmd and PowerShell wait for it, its
# status is %ERRORLEVEL%, its output can be piped: --record - | ...), and
# glorivantw.exe is the same program for the desktop (Explorer, the Start
# menu), which opens no console window. Both have the icon, the version
# and the manifest (windows/glorivant.manifest: the display's own pixels on
# every monitor, UTF-8, long paths).
enable_language(RC)
add_executable(glorivantw WIN32 app/start.cpp)
target_link_libraries(glorivantw PRIVATE ${program_libraries})

find_program(GLORIVANT_CONVERT convert REQUIRED)  # ImageMagick
set(icon ${CMAKE_CURRENT_BINARY_DIR}/glorivant.ico)
add_custom_command(OUTPUT ${icon}
  COMMAND ${GLORIVANT_CONVERT} ${PROJECT_SOURCE_DIR}/dist/glorivant.png
          -define icon:auto-resize=256,48,32,16 ${icon}
  DEPENDS ${PROJECT_SOURCE_DIR}/dist/glorivant.png
  COMMENT "The icon, from dist/glorivant.png")
set(GLORIVANT_ICON ${icon})
set(GLORIVANT_FILE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0)
string(REPLACE . , GLORIVANT_RC_VERSION ${GLORIVANT_FILE_VERSION})
set(GLORIVANT_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/glorivant.manifest)
configure_file(windows/glorivant.manifest ${GLORIVANT_MANIFEST} @ONLY)
# One publisher everywhere: the version resources, the installer's, Apps.
set(GLORIVANT_PUBLISHER "The glorivant developers")
set(GLORIVANT_RC_PROGRAM 1)
set(GLORIVANT_RC_FILETYPE VFT_APP)
set(GLORIVANT_RC_SUFFIX .exe)
foreach(exe glorivant glorivantw)
  set(GLORIVANT_EXE_NAME ${exe})
  set(GLORIVANT_RC_DESCRIPTION "glorivant: three soft blobs in VESA 640x480x256")
  if(exe STREQUAL glorivantw)
    set(GLORIVANT_RC_DESCRIPTION "${GLORIVANT_RC_DESCRIPTION} (desktop)")
  endif()
  configure_file(windows/glorivant.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${exe}.rc @ONLY)
  target_sources(${exe} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${exe}.rc)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${exe}.rc PROPERTIES
    OBJECT_DEPENDS "${icon};${GLORIVANT_MANIFEST}")
  # The run's deep stack (run_with_stack) is the main thread's own here.
  target_link_options(${exe} PRIVATE -Wl,--stack,8388608)
  # Terminal Server aware: a program of Windows' own kind, given no
  # compatibility shims on a server's desktop (toolchain.cmake hardens
  # every PE; this one bit is for programs alone).
  target_link_options(${exe} PRIVATE -Wl,--tsaware)
endforeach()

# The video DLL: its version, and its entry point as its only export.
set(GLORIVANT_EXE_NAME glorivant-video)
set(GLORIVANT_RC_DESCRIPTION "glorivant's video recorder (FFmpeg, x264, libvpx)")
set(GLORIVANT_RC_PROGRAM 0)
set(GLORIVANT_RC_FILETYPE VFT_DLL)
set(GLORIVANT_RC_SUFFIX .dll)
configure_file(windows/glorivant.rc.in ${CMAKE_CURRENT_BINARY_DIR}/glorivant-video.rc @ONLY)
target_sources(video_out PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/glorivant-video.rc
                                 ${PROJECT_SOURCE_DIR}/windows/glorivant-video.def)

# A lean start: the Windows libraries of the window, the shell and the
# multimedia timer are delay-loaded, taken in at their first call rather
# than at the start, so --version and --help (and a run's refusals) load
# no window system. The delay-import libraries are made here from
# mingw-w64's import libraries (windows/delay-import.sh) and found before
# them. bcrypt (the temporary names' letters) is among them: not one of the
# DLLs Windows keeps mapped (KnownDLLs), it would be looked for in the
# program's folder first if imported, before main could say where from;
# delay-loaded, it comes from System32 (platform_win32.cpp).
target_link_libraries(platform PRIVATE bcrypt)
find_program(GLORIVANT_DLLTOOL x86_64-w64-mingw32-dlltool REQUIRED)
set(delay_folder ${CMAKE_CURRENT_BINARY_DIR}/delay-import)
set(delay_libraries)
foreach(dll user32 gdi32 imm32 ole32 oleaut32 setupapi shell32 version winmm bcrypt)
  find_file(import_${dll} lib${dll}.a PATHS /usr/x86_64-w64-mingw32/lib REQUIRED NO_DEFAULT_PATH)
  add_custom_command(OUTPUT ${delay_folder}/lib${dll}.a
    COMMAND ${CMAKE_COMMAND} -E make_directory ${delay_folder}
    COMMAND sh ${PROJECT_SOURCE_DIR}/windows/delay-import.sh ${CMAKE_NM} ${GLORIVANT_DLLTOOL} ${import_${dll}} ${dll}
            ${delay_folder}/lib${dll}.a
    DEPENDS ${PROJECT_SOURCE_DIR}/windows/delay-import.sh ${import_${dll}})
  list(APPEND delay_libraries ${delay_folder}/lib${dll}.a)
endforeach()
add_custom_target(delay_imports DEPENDS ${delay_libraries})
foreach(exe glorivant glorivantw)
  add_dependencies(${exe} delay_imports)
  target_link_directories(${exe} BEFORE PRIVATE ${delay_folder})
  set_property(TARGET ${exe} APPEND PROPERTY LINK_DEPENDS ${delay_libraries})
endforeach()

# platform_win32.cpp's own cases, run under Wine by tests/wine/outputs.sh;
# built beside the programs, not packaged.
add_executable(platform_check tests/wine/platform_check.cpp)
target_link_libraries(platform_check PRIVATE platform)

# The package: a zip of one folder, and an installer (NSIS, 64-bit,
# Unicode) with a Start-menu entry for glorivantw.exe and an uninstaller;
# both with the programs and the video module stripped, README.txt for
# Windows users, LICENSE.txt and LICENSE-video.txt, in Windows' line ends;
# a SHA-256 file beside each.
# strip, as binutils writes a PE, puts the time in its header but where
# SOURCE_DATE_EPOCH names one: the linker's 0 here too (the same bytes from
# every build).
install(CODE "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n  set(ENV{SOURCE_DATE_EPOCH} 0)\nendif()")
install(TARGETS glorivant glorivantw RUNTIME DESTINATION .)
install(TARGETS video_out LIBRARY DESTINATION .)
# Signed, when a certificate is given (windows/sign.sh: a PKCS#12 file, by
# this option or by the environment's GLORIVANT_SIGN_PKCS12 when the
# packages are made), after they are stripped; unsigned by default.
set(GLORIVANT_SIGN_PKCS12 "" CACHE FILEPATH
    "A PKCS#12 file (outside the sources) to sign the programs, the DLL and the installer with")
install(CODE "
  set(pkcs12 \"${GLORIVANT_SIGN_PKCS12}\")
  if(NOT pkcs12)
    set(pkcs12 \"\$ENV{GLORIVANT_SIGN_PKCS12}\")
  endif()
  if(pkcs12)
    set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    execute_process(COMMAND \${CMAKE_COMMAND} -E env \"GLORIVANT_SIGN_PKCS12=\${pkcs12}\"
                            sh \"${PROJECT_SOURCE_DIR}/windows/sign.sh\" \"\${folder}/glorivant.exe\"
                            \"\${folder}/glorivantw.exe\" \"\${folder}/glorivant-video.dll\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")
# glorivant-video.dll holds FFmpeg and x264 (GPL, version 2 or later) and
# libvpx (BSD): their terms go beside it, with where their sources are.
find_file(GLORIVANT_GPL_TEXT GPL-2.txt PATHS ${CMAKE_PREFIX_PATH} PATH_SUFFIXES share/licenses NO_DEFAULT_PATH REQUIRED)
find_file(GLORIVANT_VPX_TEXT libvpx.txt PATHS ${CMAKE_PREFIX_PATH} PATH_SUFFIXES share/licenses NO_DEFAULT_PATH
          REQUIRED)
file(READ ${GLORIVANT_GPL_TEXT} gpl_text)
file(READ ${GLORIVANT_VPX_TEXT} vpx_text)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE-video.in
"glorivant-video.dll, the video recorder, is FFmpeg 5.1 (libavformat, libavcodec,
libswscale, libavutil), x264 and libvpx 1.12, linked together with glorivant's
own recording code. FFmpeg as built here and x264 are under the GNU General
Public License, version 2 or later (below), so glorivant-video.dll is too.
Their sources are Debian 12's source packages ffmpeg, x264 and libvpx, at the
versions named in windows/libraries.sh of glorivant's sources. libvpx's own
terms follow the GPL.

${gpl_text}

---- libvpx ----

${vpx_text}")
configure_file(${CMAKE_CURRENT_BINARY_DIR}/LICENSE-video.in ${CMAKE_CURRENT_BINARY_DIR}/LICENSE-video.txt
               NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LICENSE-video.txt DESTINATION .)
# README.txt's title, description and keys come from dist/about.cmake,
# wrapped at 75 columns, each key's words in a column of their own.
# glorivant_wrap: `text` as lines of at most `width` characters, the first
# beginning with `first`, the others with `rest`.
function(glorivant_wrap out text width first rest)
  string(REPLACE " " ";" words "${text}")
  set(lines "")
  set(line "${first}")
  set(empty TRUE)
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(empty)
      string(APPEND line "${word}")
      set(empty FALSE)
    elseif(length GREATER width)
      string(APPEND lines "${line}\n")
      set(line "${rest}${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  set(${out} "${lines}${line}" PARENT_SCOPE)
endfunction()
set(GLORIVANT_README_TITLE "glorivant ${GLORIVANT_VERSION} for Windows")
string(LENGTH "${GLORIVANT_README_TITLE}" title_length)
string(REPEAT "=" ${title_length} underline)
string(APPEND GLORIVANT_README_TITLE "\n${underline}")
glorivant_wrap(GLORIVANT_README_DESCRIPTION "${GLORIVANT_DESCRIPTION}" 75 "" "")
set(GLORIVANT_README_KEYS "")
glorivant_key_lists(keys actions)
foreach(key action IN ZIP_LISTS keys actions)
  string(LENGTH "${key}" key_length)
  math(EXPR pad "16 - ${key_length}")
  if(pad LESS 2)
    set(pad 2)
  endif()
  string(REPEAT " " ${pad} gap)
  glorivant_wrap(entry "${action}" 75 "  ${key}${gap}" "                  ")
  if(NOT GLORIVANT_README_KEYS STREQUAL "")
    string(APPEND GLORIVANT_README_KEYS "\n")
  endif()
  string(APPEND GLORIVANT_README_KEYS "${entry}")
endforeach()
foreach(text README LICENSE)
  set(from ${PROJECT_SOURCE_DIR}/windows/README.txt)
  if(text STREQUAL LICENSE)
    set(from ${PROJECT_SOURCE_DIR}/LICENSE)
  endif()
  # Filled in first, then given Windows' line ends: those of the lines
  # filled in too.
  configure_file(${from} ${CMAKE_CURRENT_BINARY_DIR}/${text}.in @ONLY)
  configure_file(${CMAKE_CURRENT_BINARY_DIR}/${text}.in ${CMAKE_CURRENT_BINARY_DIR}/${text}.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${text}.txt DESTINATION .)
endforeach()
find_program(GLORIVANT_MAKENSIS makensis)
set(CPACK_GENERATOR ZIP)
if(GLORIVANT_MAKENSIS)
  list(APPEND CPACK_GENERATOR NSIS64)
endif()
set(CPACK_PACKAGE_NAME glorivant)
set(CPACK_PACKAGE_VENDOR ${GLORIVANT_PUBLISHER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Three soft blobs in VESA 640x480x256: a real-time DOS-era demo")
set(CPACK_PACKAGE_FILE_NAME glorivant-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY glorivant)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt)
# The installer's script is our own (windows/cpack/NSIS.template.in): the
# Start-menu entry, the upgrade, Apps' entry and the signing are there.
list(APPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/windows/cpack)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/windows/cpack/project.cmake)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY glorivant)  # one key whatever the version: upgrades find it
set(CPACK_GLORIVANT_FILE_VERSION ${GLORIVANT_FILE_VERSION})
set(CPACK_GLORIVANT_SIGN_PKCS12 "${GLORIVANT_SIGN_PKCS12}")
set(CPACK_GLORIVANT_SIGN_SCRIPT ${PROJECT_SOURCE_DIR}/windows/sign.sh)
set(CPACK_NSIS_PACKAGE_NAME glorivant)
set(CPACK_NSIS_DISPLAY_NAME glorivant)
set(CPACK_NSIS_MUI_ICON ${icon})
set(CPACK_NSIS_MUI_UNIICON ${icon})
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
include(CPack)
