# kelvo_module(NAME)
#
# Declares the module in the current directory: every *.cpp except *_test.cpp
# and *_benchmark.cpp is a library source; every *_test.cpp is a GoogleTest
# program named NAME_<file>, linked against the static library and the test
# support (kelvo_test_support), whose tests ctest runs one by one. New files are picked up when the build reruns.
function(kelvo_module name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_(test|benchmark)\\.cpp$")
  if(srcs)
    target_sources(kelvo_objs PRIVATE ${srcs})
  endif()
  if(NOT KELVO_BUILD_TESTS)
    return()
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(t IN LISTS tests)
    get_filename_component(base ${t} NAME_WE)
    set(exe ${name}_${base})
    add_executable(${exe} ${t})
    target_link_libraries(${exe} PRIVATE kelvo_static kelvo_test_support GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}.")
  endforeach()
endfunction()
