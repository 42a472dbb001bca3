# What the program says about itself, written once: the version, the
# summary and description, the keys of the window and where the project
# lives. CMake generates from it the --help text (glorivant_about.h), the
# manual page, the desktop entry and the AppStream metainfo; the Windows
# README.txt and the web page's description and manifest take the same
# GLORIVANT_* variables.
# debian/changelog's top entry carries the same version (InstallAndPackage
# checks that it does).

set(GLORIVANT_VERSION 1.0)
set(GLORIVANT_RELEASE_DATE 2026-12-22)  # of this version: the manual's date

# The application's id (reverse DNS of its home) and its home.
set(GLORIVANT_ID org.example.glorivant)
set(GLORIVANT_HOMEPAGE https://example.org/glorivant/)
set(GLORIVANT_DEVELOPERS "The glorivant developers")

# One line, lower case, no full stop: a package's or a menu's summary.
set(GLORIVANT_SUMMARY "three soft blobs on an emulated VGA, 640x480 in 256 colours")
# Plain sentences, one paragraph.
set(GLORIVANT_DESCRIPTION "Three soft blobs whose inverse-square fields are summed per pixel, shown as \
nested blue contour bands in VESA 640x480x256 over a title lettered in the PC's 8x8 font: a real-time \
demo for a PC under DOS, run here on an emulated PC in a window, or headless for screenshots and \
recordings (GIF, lossless MKV, WebM, MP4).")

# The words a software centre or a menu finds it by.
set(GLORIVANT_KEYWORDS demo demoscene VGA DOS)

# The keys of the window: the key, then what it does (a sentence without
# its full stop; no semicolon: it would split the list), one pair a line.
set(GLORIVANT_KEYS
  "ESC" "End the run"
  "F11, Alt+Enter" "Toggle fullscreen"
  "F12" "Save the screen as glorivant-NNNN.png in the Pictures folder (the window's title says where)")

# glorivant_key_lists(KEYS ACTIONS): GLORIVANT_KEYS as two lists of the same
# length, the keys and what each does, for
# foreach(key action IN ZIP_LISTS KEYS ACTIONS). Called by dist/dist.cmake
# (the --help text, the manual, the metainfo) and windows/windows.cmake
# (README.txt).
function(glorivant_key_lists keys_out actions_out)
  set(keys "")
  set(actions "")
  set(is_key TRUE)
  foreach(word IN LISTS GLORIVANT_KEYS)
    if(is_key)
      list(APPEND keys "${word}")
      set(is_key FALSE)
    else()
      list(APPEND actions "${word}")
      set(is_key TRUE)
    endif()
  endforeach()
  if(NOT is_key)
    list(GET keys -1 lone)
    message(FATAL_ERROR "GLORIVANT_KEYS (dist/about.cmake) ends with the key \"${lone}\" and no action for it")
  endif()
  set(${keys_out} "${keys}" PARENT_SCOPE)
  set(${actions_out} "${actions}" PARENT_SCOPE)
endfunction()
