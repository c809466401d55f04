# The one reader of the manifest of the public surface
# (modules/public_symbols.txt, whose head describes the format). The build and
# the scripts take the manifest from here, never from the file itself.
#
# Included by the build, it defines KELVO_MANIFEST (the manifest's path),
# kelvo_manifest_headers() and kelvo_manifest_header_path(), and writes the
# manifest's entries to KELVO_MANIFEST_ENTRIES (public_surface.tsv in the
# build tree) for modules/check_exports.sh. Run as a script,
#   cmake -DOUT=FILE -P cmake/manifest.cmake
# it writes the entries to FILE (scripts/docs.sh).
#
# The entries file: one line an entry, three fields separated by tabs, in the
# manifest's order:
#   header <TAB> dbm/closure.h <TAB> doc      a listed header (nodoc for one
#                                             left out of the API reference)
#   symbol <TAB> dbm/closure.h <TAB> dbm_close a symbol and the header it is
#                                             listed under
get_filename_component(_kelvo_manifest_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(KELVO_MANIFEST ${_kelvo_manifest_root}/modules/public_symbols.txt)

# kelvo_manifest_entries(OUT): the entries, one list element each, in the
# form of the entries file. Fails on a symbol before the first header.
function(kelvo_manifest_entries out)
  file(STRINGS ${KELVO_MANIFEST} lines)
  set(entries "")
  set(header "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^([^ \t]+\\.h)([ \t]+(.*))?$")
      set(header ${CMAKE_MATCH_1})
      set(flag doc)
      if(CMAKE_MATCH_3 STREQUAL "nodoc")
        set(flag nodoc)
      endif()
      list(APPEND entries "header\t${header}\t${flag}")
    elseif(header STREQUAL "")
      message(FATAL_ERROR "${KELVO_MANIFEST}: '${line}' comes before any header")
    else()
      list(APPEND entries "symbol\t${header}\t${line}")
    endif()
  endforeach()
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

# kelvo_manifest_write(FILE): writes the entries file.
function(kelvo_manifest_write file)
  kelvo_manifest_entries(entries)
  string(REPLACE ";" "\n" text "${entries}")
  file(WRITE ${file} "${text}\n")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT DEFINED OUT)
    message(FATAL_ERROR "usage: cmake -DOUT=FILE -P cmake/manifest.cmake")
  endif()
  kelvo_manifest_write(${OUT})
  return()
endif()

set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KELVO_MANIFEST})
set(KELVO_MANIFEST_ENTRIES ${PROJECT_BINARY_DIR}/public_surface.tsv)
kelvo_manifest_write(${KELVO_MANIFEST_ENTRIES})

# kelvo_manifest_headers(OUT_ALL OUT_DOCUMENTED): the listed headers, as paths
# relative to modules/ (or, for generated ones, to
# KELVO_GENERATED_INCLUDE_DIR): OUT_ALL every one, OUT_DOCUMENTED those not
# marked nodoc.
function(kelvo_manifest_headers out_all out_documented)
  kelvo_manifest_entries(entries)
  set(all "")
  set(documented "")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^header\t([^\t]+)\t(.*)$")
      list(APPEND all ${CMAKE_MATCH_1})
      if(CMAKE_MATCH_2 STREQUAL "doc")
        list(APPEND documented ${CMAKE_MATCH_1})
      endif()
    endif()
  endforeach()
  set(${out_all} ${all} PARENT_SCOPE)
  set(${out_documented} ${documented} PARENT_SCOPE)
endfunction()

# kelvo_manifest_header_path(HEADER OUT): the file of a listed header, in the
# sources or among the generated headers; fails when there is none.
function(kelvo_manifest_header_path header out)
  if(EXISTS ${PROJECT_SOURCE_DIR}/modules/${header})
    set(${out} ${PROJECT_SOURCE_DIR}/modules/${header} PARENT_SCOPE)
  elseif(EXISTS ${KELVO_GENERATED_INCLUDE_DIR}/${header})
    set(${out} ${KELVO_GENERATED_INCLUDE_DIR}/${header} PARENT_SCOPE)
  else()
    message(FATAL_ERROR "${KELVO_MANIFEST} lists ${header}, which is neither in modules/ nor generated")
  endif()
endfunction()
