# Installs the build into a scratch prefix, then builds the out-of-tree
# consumer in examples/consumer against it, once through find_package and once
# through pkg-config, and runs both programs (and the checker library's
# example, examples/checker_api, both ways); when the Ruby extension is part
# of the build, loads it from the prefix with the RUBYLIB the install printed.
set(prefix ${BUILD_DIR}/consumer-test/prefix)
set(work ${BUILD_DIR}/consumer-test/build)
file(REMOVE_RECURSE ${BUILD_DIR}/consumer-test)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
set(install_output "${last_output}")
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/consumer -B ${work} -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${work})
run(${work}/consumer)
file(STRINGS ${SOURCE_DIR}/VERSION version LIMIT_COUNT 1)
if(NOT last_output MATCHES "x1 - x2 <= 3\nkelvo ${version}\n")
  message(FATAL_ERROR "unexpected consumer output: ${last_output}")
endif()

run(${work}/checker_api)
if(NOT last_output MATCHES "can be taken at once.*P:cs Q:cs.*stepping: [0-9]+ discrete states")
  message(FATAL_ERROR "unexpected output of the checker consumer: ${last_output}")
endif()

find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs kelvo OUTPUT_VARIABLE flags
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config does not find kelvo")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(c++ -std=c++17 ${SOURCE_DIR}/examples/consumer/consumer.cpp ${flags}
      -Wl,-rpath,${prefix}/lib -o ${work}/consumer-pc)
  run(${work}/consumer-pc)
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs kelvo-checker OUTPUT_VARIABLE flags
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config does not find kelvo-checker")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(c++ -std=c++17 ${SOURCE_DIR}/examples/checker_api/checker_api.cpp ${flags} -o ${work}/checker_api-pc)
  run(${work}/checker_api-pc)
endif()

if(install_output MATCHES "RUBYLIB=([^\n]+)")
  set(rubylib ${CMAKE_MATCH_1})
  find_program(RUBY ruby REQUIRED)
  run(${CMAKE_COMMAND} -E env RUBYLIB=${rubylib} ${RUBY} -e
      "require 'kelvo'\nprint $LOADED_FEATURES.grep(/KELVO_lib|kelvo[.]rb/).join(' '), ' ', KELVO::Fed.zero(3).up.dim")
  string(FIND "${last_output}" "${prefix}/" at)
  if(NOT last_output MATCHES "KELVO_lib.so.*kelvo.rb.* 3$|kelvo.rb.*KELVO_lib.so.* 3$" OR at EQUAL -1)
    message(FATAL_ERROR "the installed Ruby extension was not loaded from ${prefix}: ${last_output}")
  endif()
endif()
