# Installation: the two libraries, the public headers of the manifest under
# include/kelvo/, a CMake package (find_package(kelvo) gives kelvo::kelvo and
# kelvo::kelvo_static) and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS kelvo kelvo_static EXPORT kelvoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The headers of the manifest (modules/public_symbols.txt), no other.
kelvo_manifest_headers(kelvo_public_headers kelvo_documented_headers)
foreach(h IN LISTS kelvo_public_headers)
  kelvo_manifest_header_path(${h} file)
  get_filename_component(dir ${h} DIRECTORY)
  install(FILES ${file} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kelvo/${dir})
endforeach()

set(kelvo_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kelvo)
install(EXPORT kelvoTargets NAMESPACE kelvo:: DESTINATION ${kelvo_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kelvoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kelvoConfig.cmake INSTALL_DESTINATION ${kelvo_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kelvoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kelvoConfig.cmake ${PROJECT_BINARY_DIR}/kelvoConfigVersion.cmake
  DESTINATION ${kelvo_cmake_dir})

configure_file(${PROJECT_SOURCE_DIR}/cmake/kelvo.pc.in ${PROJECT_BINARY_DIR}/kelvo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kelvo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# A consumer built out of tree against an installed copy: configures,
# builds and runs examples/consumer with find_package and with pkg-config.
# Not for the instrumented builds, whose library needs their runtimes.
if(KELVO_BUILD_TESTS AND NOT KELVO_SANITIZE AND NOT KELVO_FUZZ)
  add_test(NAME package.consumer
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DGENERATOR=${CMAKE_GENERATOR}
            -P ${PROJECT_SOURCE_DIR}/cmake/test_consumer.cmake)
endif()
