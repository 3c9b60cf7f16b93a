# What ships, and nothing else: the two programs, the package checker, the
# notices of what is linked into them, the README, the author's guide with its
# pictures, and the sample packages.
# `cmake --install` lays the tree out; `cpack` packs the same tree as a ZIP.
install(TARGETS Ambrel Corvenna RUNTIME DESTINATION .)
# The checker is its own target; the tree is complete without it until it exists.
if(TARGET packcheck)
  install(TARGETS packcheck RUNTIME DESTINATION .)
endif()
# Signed at install time when a certificate is given (cmake/SignPrograms.cmake).
set(signed_programs "$<TARGET_FILE:Ambrel>|$<TARGET_FILE_NAME:Ambrel>"
                    "$<TARGET_FILE:Corvenna>|$<TARGET_FILE_NAME:Corvenna>")
if(TARGET packcheck)
  list(APPEND signed_programs "$<TARGET_FILE:packcheck>|$<TARGET_FILE_NAME:packcheck>")
endif()
install(CODE "set(SIGNED_PROGRAMS \"${signed_programs}\")
              include(\"${CMAKE_CURRENT_LIST_DIR}/SignPrograms.cmake\")")

# The licences of the runtimes linked into the programs, from the link maps.
set(shipped_programs Ambrel Corvenna)
if(TARGET packcheck)
  list(APPEND shipped_programs packcheck)
endif()
set(notice_maps "")
set(notice_programs "")
foreach(program IN LISTS shipped_programs)
  list(APPEND notice_maps ${SHIPPED_LINK_MAPS}/${program}.map)
  list(APPEND notice_programs ${program}.exe)
endforeach()
set(notices ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES)
add_custom_command(OUTPUT ${notices}
  COMMAND ${CMAKE_COMMAND} "-DMAPS=${notice_maps}" "-DPROGRAMS=${notice_programs}"
          -DOUTPUT=${notices} -P ${CMAKE_CURRENT_LIST_DIR}/WriteThirdPartyNotices.cmake
  DEPENDS ${shipped_programs} ${CMAKE_CURRENT_LIST_DIR}/WriteThirdPartyNotices.cmake
  COMMENT "Writing THIRD-PARTY-NOTICES from the link maps"
  VERBATIM)
add_custom_target(third_party_notices ALL DEPENDS ${notices})
install(FILES ${notices} DESTINATION .)

install(FILES README.md DESTINATION .)
install(DIRECTORY docs/ DESTINATION docs)
install(DIRECTORY examples/ DESTINATION examples)

set(CPACK_PACKAGE_NAME TarnwickSetup)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME TarnwickSetup-${CPACK_PACKAGE_VERSION}-win32)
include(CPack)

find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  set(INSTALL_TEST_PROGRAMS --program $<TARGET_FILE:Ambrel> --program $<TARGET_FILE:Corvenna>)
  if(TARGET packcheck)
    list(APPEND INSTALL_TEST_PROGRAMS --program $<TARGET_FILE:packcheck>)
  endif()
  add_test(NAME install_tree
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/e2e/test_install.py
            --cmake ${CMAKE_COMMAND} --cpack ${CMAKE_CPACK_COMMAND}
            --build ${PROJECT_BINARY_DIR} --source ${PROJECT_SOURCE_DIR}
            ${INSTALL_TEST_PROGRAMS})
  set_tests_properties(install_tree PROPERTIES LABELS package)

  # Builds the tree twice more, from nothing, and compares what installs.
  add_test(NAME reproducible_build
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/e2e/test_reproducible.py
            --cmake ${CMAKE_COMMAND} --source ${PROJECT_SOURCE_DIR})
  set_tests_properties(reproducible_build PROPERTIES LABELS package TIMEOUT 900)
endif()
