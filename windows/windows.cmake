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
foreach(exe glorivant glorivantw)
  set(GLORIVANT_EXE_NAME ${exe})
  set(GLORIVANT_DESCRIPTION "glorivant: three soft blobs in VESA 640x480x256")
  if(exe STREQUAL glorivantw)
    set(GLORIVANT_DESCRIPTION "${GLORIVANT_DESCRIPTION} (desktop)")
  endif()
  configure_file(windows/glorivant.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${exe}.rc @ONLY)
  target_sources(${exe} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${exe}.rc)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${exe}.rc PROPERTIES
    OBJECT_DEPENDS "${icon};${GLORIVANT_MANIFEST}")
  # The run's deep stack (run_with_stack) is the main thread's own here.
  target_link_options(${exe} PRIVATE -Wl,--stack,8388608)
endforeach()

# A lean start: the Windows libraries of the window, the shell and the
# multimedia timer are delay-loaded, taken in at their first call rather
# than at the start, so --version and --help (and a run's refusals) load
# no window system. The delay-import libraries are made here from
# mingw-w64's import libraries (windows/delay-import.sh) and found before
# them.
find_program(GLORIVANT_DLLTOOL x86_64-w64-mingw32-dlltool REQUIRED)
set(delay_folder ${CMAKE_CURRENT_BINARY_DIR}/delay-import)
set(delay_libraries)
foreach(dll user32 gdi32 imm32 ole32 oleaut32 setupapi shell32 version winmm)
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

# The package: a zip of one folder, and an installer (NSIS, 64-bit,
# Unicode) with a Start-menu entry for glorivantw.exe and an uninstaller;
# both with the programs and the video module stripped, README.txt for
# Windows users, LICENSE.txt and LICENSE-video.txt, in Windows' line ends;
# a SHA-256 file beside each.
install(TARGETS glorivant glorivantw RUNTIME DESTINATION .)
install(TARGETS video_out LIBRARY DESTINATION .)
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
foreach(text README LICENSE)
  set(from ${PROJECT_SOURCE_DIR}/windows/README.txt)
  if(text STREQUAL LICENSE)
    set(from ${PROJECT_SOURCE_DIR}/LICENSE)
  endif()
  configure_file(${from} ${CMAKE_CURRENT_BINARY_DIR}/${text}.txt NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${text}.txt DESTINATION .)
endforeach()
find_program(GLORIVANT_MAKENSIS makensis)
set(CPACK_GENERATOR ZIP)
if(GLORIVANT_MAKENSIS)
  list(APPEND CPACK_GENERATOR NSIS64)
endif()
set(CPACK_PACKAGE_NAME glorivant)
set(CPACK_PACKAGE_VENDOR "The glorivant developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Three soft blobs in VESA 640x480x256: a real-time DOS-era demo")
set(CPACK_PACKAGE_FILE_NAME glorivant-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY glorivant)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt)
set(CPACK_PACKAGE_EXECUTABLES glorivantw glorivant)
set(CPACK_NSIS_PACKAGE_NAME glorivant)
set(CPACK_NSIS_DISPLAY_NAME glorivant)
set(CPACK_NSIS_MUI_ICON ${icon})
set(CPACK_NSIS_MUI_UNIICON ${icon})
set(CPACK_NSIS_INSTALLED_ICON_NAME glorivantw.exe)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN glorivantw.exe)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_DEFINES "Target amd64-unicode")  # the installer itself a 64-bit program
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
include(CPack)
