# What ships, and nothing else: the two programs, the package checker, the
# README, the author's guide with its pictures, and the sample packages.
# `cmake --install` lays the tree out; `cpack` packs the same tree as a ZIP.
install(TARGETS Ambrel Corvenna RUNTIME DESTINATION .)
# The checker is its own target; the tree is complete without it until it exists.
if(TARGET packcheck)
  install(TARGETS packcheck RUNTIME DESTINATION .)
endif()
install(FILES README.md DESTINATION .)
install(DIRECTORY docs/ DESTINATION docs)
install(DIRECTORY examples/ DESTINATION examples)

set(CPACK_PACKAGE_NAME TarnwickSetup)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_VERSION 1.0.0)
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
endif()
