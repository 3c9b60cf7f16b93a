# The shipped programs: static, console subsystem, system DLL imports only.
enable_language(RC)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

include(CheckLinkerFlag)
# Makes the loader resolve the programs' own imports from System32 only.
check_linker_flag(CXX "-Wl,--dependent-load-flag,0x800" HAVE_DEPENDENT_LOAD_FLAG)

add_library(win32_platform STATIC common/win32_platform.cpp)
target_link_libraries(win32_platform PUBLIC common_logic)
target_link_libraries(win32_platform PUBLIC shlwapi shell32 user32 advapi32 gdi32)

function(add_setup_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE win32_platform)
  target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
  if(HAVE_DEPENDENT_LOAD_FLAG)
    target_link_options(${name} PRIVATE -Wl,--dependent-load-flag,0x800)
  endif()
endfunction()

add_setup_program(Ambrel ambrel/main.cpp ambrel/Ambrel.rc)
target_link_libraries(Ambrel PRIVATE ambrel_logic)

add_setup_program(Corvenna corvenna/main.cpp corvenna/Corvenna.rc)
target_link_libraries(Corvenna PRIVATE corvenna_logic)

# The package checker, for authors who build on Windows.
add_executable(packcheck packcheck/main.cpp)
# The Win32 layer gives it the folder's name in UTF-16.
target_link_libraries(packcheck PRIVATE packcheck_logic win32_platform)
target_link_options(packcheck PRIVATE -static -static-libgcc -static-libstdc++)

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/CMakeLists.txt)
  add_subdirectory(tests/e2e)
endif()

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/bench/CMakeLists.txt)
  add_subdirectory(bench)
endif()
