# Runs a program and checks its exit status and its output, for tests whose
# program reports through both (ctest's PASS_REGULAR_EXPRESSION alone ignores
# the exit status).
#   cmake -DCOMMAND=prog;arg;... -DSTATUS=1 -DMATCH=regex -P expect_run.cmake
# MATCH is searched in stdout followed by stderr; optional.
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${rc}, expected ${STATUS}: ${COMMAND}\n${out}\n${err}")
endif()
if(DEFINED MATCH AND NOT "${out}${err}" MATCHES "${MATCH}")
  message(FATAL_ERROR "output does not match '${MATCH}': ${COMMAND}\n${out}\n${err}")
endif()
