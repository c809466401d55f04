# Writes OUT/base/version.h from modules/base/version.h.in and the VERSION
# file, as the build does, for tools that run without a configured build
# (scripts/docs.sh): cmake -DOUT=DIR -P cmake/version_header.cmake
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
file(STRINGS ${root}/VERSION PROJECT_VERSION LIMIT_COUNT 1)
string(REPLACE "." ";" parts ${PROJECT_VERSION})
list(GET parts 0 PROJECT_VERSION_MAJOR)
list(GET parts 1 PROJECT_VERSION_MINOR)
list(GET parts 2 PROJECT_VERSION_PATCH)
configure_file(${root}/modules/base/version.h.in ${OUT}/base/version.h @ONLY)
