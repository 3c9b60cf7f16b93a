# Run at install time (`cmake --install`, and `cpack`, which installs the same
# way): signs the installed programs with Authenticode when the environment
# names a certificate and its key, and leaves them unsigned otherwise.
#
#   TARNWICK_SIGN_CERT       the certificate (chain), PEM or DER
#   TARNWICK_SIGN_KEY        its private key, PEM or DER
#   TARNWICK_SIGN_PASS_FILE  optional: a file holding the key's password
#   TARNWICK_SIGN_TIMESTAMP  optional: the URL of an RFC 3161 time-stamp server
#
# Expects SIGNED_PROGRAMS: pairs "built file|installed name" of the programs.

set(cert "$ENV{TARNWICK_SIGN_CERT}")
set(key "$ENV{TARNWICK_SIGN_KEY}")
if(cert STREQUAL "" AND key STREQUAL "")
  return()
endif()
if(cert STREQUAL "" OR key STREQUAL "")
  message(FATAL_ERROR "Signing needs both TARNWICK_SIGN_CERT and TARNWICK_SIGN_KEY.")
endif()
find_program(OSSLSIGNCODE osslsigncode)
if(NOT OSSLSIGNCODE)
  message(FATAL_ERROR "Signing needs osslsigncode (Debian's package osslsigncode).")
endif()

set(options -certs ${cert} -key ${key} -h sha256)
if(NOT "$ENV{TARNWICK_SIGN_PASS_FILE}" STREQUAL "")
  list(APPEND options -readpass $ENV{TARNWICK_SIGN_PASS_FILE})
endif()
if(NOT "$ENV{TARNWICK_SIGN_TIMESTAMP}" STREQUAL "")
  list(APPEND options -ts $ENV{TARNWICK_SIGN_TIMESTAMP})
endif()

foreach(program IN LISTS SIGNED_PROGRAMS)
  string(REPLACE "|" ";" program "${program}")
  list(GET program 0 built)
  list(GET program 1 name)
  set(installed "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${name}")
  get_filename_component(description ${name} NAME_WE)
  # Signed from the build's unsigned file, so a second install signs afresh.
  execute_process(COMMAND ${OSSLSIGNCODE} sign ${options} -n ${description}
                          -in ${built} -out ${installed}.signed
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    file(REMOVE ${installed}.signed)
    message(FATAL_ERROR "osslsigncode could not sign ${name}:\n${output}")
  endif()
  file(RENAME ${installed}.signed ${installed})
  # The modes install() gives a program.
  file(CHMOD ${installed} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                      GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  message(STATUS "Signed: ${installed}")
endforeach()
