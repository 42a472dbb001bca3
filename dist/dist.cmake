# What dist/about.cmake says, generated into the files that say it: the
# --help text's header, the manual page, the desktop entry, the AppStream
# metainfo and the DOS build's launcher, into ${CMAKE_BINARY_DIR}/dist.
# Included by the top CMakeLists.txt before any target.

set(dist_out ${CMAKE_BINARY_DIR}/dist)

# Text made safe for C's strings, roff and XML.
function(glorivant_c_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()
function(glorivant_roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
# A name typed as it stands (a path, an address): its hyphens are minus
# signs.
function(glorivant_roff_name out text)
  glorivant_roff(text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
function(glorivant_xml out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The summary as a sentence: capital first, full stop last.
string(SUBSTRING "${GLORIVANT_SUMMARY}" 0 1 first)
string(SUBSTRING "${GLORIVANT_SUMMARY}" 1 -1 rest)
string(TOUPPER "${first}" first)
set(GLORIVANT_SUMMARY_SENTENCE "${first}${rest}.")

# The keys, each in the form its file wants.
set(GLORIVANT_KEYS_C "")
set(GLORIVANT_KEYS_ROFF "")
set(GLORIVANT_KEYS_XML "")
glorivant_key_lists(keys actions)
foreach(key action IN ZIP_LISTS keys actions)
  glorivant_c_string(key_c "${key}")
  glorivant_c_string(action_c "${action}")
  string(APPEND GLORIVANT_KEYS_C "    {${key_c}, ${action_c}},\n")
  glorivant_roff(key_roff "${key}")
  glorivant_roff(action_roff "${action}")
  string(APPEND GLORIVANT_KEYS_ROFF ".TP\n.B ${key_roff}\n${action_roff}.\n")
  glorivant_xml(key_xml "${key}")
  glorivant_xml(action_xml "${action}")
  string(APPEND GLORIVANT_KEYS_XML "      <li>${key_xml}: ${action_xml}</li>\n")
endforeach()

# The keywords: the desktop entry's list, the metainfo's elements.
set(GLORIVANT_KEYWORDS_DESKTOP "${GLORIVANT_KEYWORDS};")
set(GLORIVANT_KEYWORDS_XML "")
foreach(word ${GLORIVANT_KEYWORDS})
  glorivant_xml(word_xml "${word}")
  string(APPEND GLORIVANT_KEYWORDS_XML "    <keyword>${word_xml}</keyword>\n")
endforeach()

glorivant_c_string(GLORIVANT_VERSION_C "glorivant ${GLORIVANT_VERSION}")
glorivant_c_string(GLORIVANT_SUMMARY_C "${GLORIVANT_SUMMARY_SENTENCE}")
glorivant_c_string(GLORIVANT_DESCRIPTION_C "${GLORIVANT_DESCRIPTION}")
glorivant_roff(GLORIVANT_SUMMARY_ROFF "${GLORIVANT_SUMMARY}")
glorivant_roff(GLORIVANT_DESCRIPTION_ROFF "${GLORIVANT_DESCRIPTION}")
glorivant_xml(GLORIVANT_SUMMARY_XML "${GLORIVANT_SUMMARY_SENTENCE}")
glorivant_xml(GLORIVANT_DESCRIPTION_XML "${GLORIVANT_DESCRIPTION}")
# AppStream's summary: a capital, no full stop.
string(REGEX REPLACE "\\.$" "" GLORIVANT_SUMMARY_XML "${GLORIVANT_SUMMARY_XML}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/glorivant_about.h.in ${dist_out}/glorivant_about.h @ONLY)
add_library(glorivant_about INTERFACE)
target_include_directories(glorivant_about INTERFACE ${dist_out})

# The installed files, once the installed places are known (the manual
# names them): called by the top CMakeLists.txt beside its install().
macro(glorivant_generate_dist_files)
  glorivant_roff_name(GLORIVANT_MAN_MODULE "${CMAKE_INSTALL_PREFIX}/${GLORIVANT_MODULE_DIR}/glorivant-video.so")
  glorivant_roff_name(GLORIVANT_MAN_DOS_EXE "${CMAKE_INSTALL_PREFIX}/${GLORIVANT_DOS_DIR}/GLORIVAN.EXE")
  glorivant_roff_name(GLORIVANT_MAN_DOS_LAUNCHER "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/glorivant-dos")
  glorivant_roff_name(GLORIVANT_MAN_HOMEPAGE "${GLORIVANT_HOMEPAGE}")
  file(RELATIVE_PATH GLORIVANT_DOS_FOLDER_RELATIVE ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
       ${CMAKE_INSTALL_PREFIX}/${GLORIVANT_DOS_DIR})
  configure_file(${PROJECT_SOURCE_DIR}/dist/glorivant.6.in ${dist_out}/glorivant.6 @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/dist/glorivant.desktop.in ${dist_out}/glorivant.desktop @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/dist/glorivant.metainfo.xml.in ${dist_out}/${GLORIVANT_ID}.metainfo.xml @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/dist/glorivant-dos.in ${dist_out}/glorivant-dos @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/dist/glorivant-dos.6.in ${dist_out}/glorivant-dos.6 @ONLY)
endmacro()
