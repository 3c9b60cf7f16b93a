# Runs packcheck with ARGS (separated by '|') and requires the exit status
# STATUS and, where STDERR is given, standard error to match it.
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${PROGRAM} ${args} RESULT_VARIABLE result OUTPUT_QUIET
                ERROR_VARIABLE error)
if(NOT result EQUAL STATUS)
  message(FATAL_ERROR "packcheck ${args}: exit status ${result}, expected ${STATUS}")
endif()
if(DEFINED STDERR AND NOT error MATCHES "${STDERR}")
  message(FATAL_ERROR "packcheck ${args}: standard error '${error}', expected '${STDERR}'")
endif()
