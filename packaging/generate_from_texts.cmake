# Fills a file-manager menu template with the two folder-menu texts of every
# shipped language file, so that the menus say what the program's own
# language tables say.
#
#   cmake -DLANG_DIR=<lang folder> -DTEMPLATE=<file.in> -DOUTPUT=<file>
#         -DBINARY=<installed program path> -P generate_from_texts.cmake
#
# The template may use:
#   @SHARE_TEXT@ @DELETE_TEXT@    the English texts
#   @SHARE_NAMES@ @DELETE_NAMES@  Name= and Name[xx]= lines of a .desktop or
#                                 .nemo_action file
#   @SHARE_XML@ @DELETE_XML@      <name> and <name xml:lang="xx"> elements
#   @TEXTS_PY@                    a Python dict: locale -> (share, delete)
#   @BINARY@                      the program to run

# Locale of each shipped language file; English is the default ("").
set(locale_of_english "")
set(locale_of_russian "ru")
set(share_key msgShareViaCorvinFTPServer)
set(delete_key msgDeleteFTPShare)

function(read_text file key out)
  file(STRINGS ${file} lines ENCODING UTF-8 REGEX "^[ \t]*${key}[ \t]*=")
  set(value "")
  if(lines)
    list(GET lines 0 line)
    string(REGEX REPLACE "^[ \t]*${key}[ \t]*=" "" value "${line}")
    string(STRIP "${value}" value)
    if(value MATCHES "^\"(.*)\"$")
      set(value "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(xml_escape text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(py_escape text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(GLOB lang_files ${LANG_DIR}/*.lng)
list(SORT lang_files)
set(SHARE_TEXT "")
set(DELETE_TEXT "")
set(share_translations "")
set(delete_translations "")
set(share_xml_translations "")
set(delete_xml_translations "")
set(py_entries "")
foreach(file ${lang_files})
  get_filename_component(base ${file} NAME_WE)
  string(TOLOWER ${base} base)
  if(NOT DEFINED locale_of_${base})
    message(WARNING "No locale known for ${file}; its menu texts are left out")
    continue()
  endif()
  set(locale "${locale_of_${base}}")
  read_text(${file} ${share_key} share)
  read_text(${file} ${delete_key} delete)
  if(share STREQUAL "" OR delete STREQUAL "")
    message(FATAL_ERROR "${file} lacks ${share_key} or ${delete_key}")
  endif()
  py_escape("${share}" py_share)
  py_escape("${delete}" py_delete)
  string(APPEND py_entries "    \"${locale}\": (\"${py_share}\", \"${py_delete}\"),\n")
  xml_escape("${share}" xml_share)
  xml_escape("${delete}" xml_delete)
  if(locale STREQUAL "")
    set(SHARE_TEXT "${share}")
    set(DELETE_TEXT "${delete}")
    set(xml_share_default "${xml_share}")
    set(xml_delete_default "${xml_delete}")
  else()
    string(APPEND share_translations "\nName[${locale}]=${share}")
    string(APPEND delete_translations "\nName[${locale}]=${delete}")
    string(APPEND share_xml_translations "\n\t<name xml:lang=\"${locale}\">${xml_share}</name>")
    string(APPEND delete_xml_translations "\n\t<name xml:lang=\"${locale}\">${xml_delete}</name>")
  endif()
endforeach()
if(SHARE_TEXT STREQUAL "")
  message(FATAL_ERROR "No English language file in ${LANG_DIR}")
endif()
set(SHARE_NAMES "Name=${SHARE_TEXT}${share_translations}")
set(DELETE_NAMES "Name=${DELETE_TEXT}${delete_translations}")
set(SHARE_XML "<name>${xml_share_default}</name>${share_xml_translations}")
set(DELETE_XML "<name>${xml_delete_default}</name>${delete_xml_translations}")
set(TEXTS_PY "{\n${py_entries}}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
