# Runs packcheck with ARGS (separated by '|') and requires the exit status STATUS.
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${PROGRAM} ${args} RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL STATUS)
  message(FATAL_ERROR "packcheck ${args}: exit status ${result}, expected ${STATUS}")
endif()
