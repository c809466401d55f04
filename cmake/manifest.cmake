# kelvo_manifest_headers(OUT_ALL OUT_DOCUMENTED)
#
# Reads the public headers from the manifest of the public surface
# (modules/public_symbols.txt, whose head describes the format): OUT_ALL gets
# every listed header, OUT_DOCUMENTED those not marked nodoc, as paths
# relative to modules/ (or, for generated ones, to KELVO_GENERATED_INCLUDE_DIR).
set(KELVO_MANIFEST ${PROJECT_SOURCE_DIR}/modules/public_symbols.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KELVO_MANIFEST})

function(kelvo_manifest_headers out_all out_documented)
  file(STRINGS ${KELVO_MANIFEST} lines)
  set(all "")
  set(documented "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line MATCHES "^([^ \t]+\\.h)([ \t]+(.*))?$")
      list(APPEND all ${CMAKE_MATCH_1})
      if(NOT CMAKE_MATCH_3 STREQUAL "nodoc")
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
