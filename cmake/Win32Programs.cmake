# The shipped programs: static, console subsystem, system DLL imports only.
enable_language(RC)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# No link time in the PE header (it would be the only difference between two
# builds of one commit): every program built here is the same bytes each time.
add_link_options(LINKER:--no-insert-timestamp)

# Every shipped program leaves a link map here; the third-party notices list
# what the maps show was linked in.
set(SHIPPED_LINK_MAPS ${CMAKE_BINARY_DIR}/link-maps)
file(MAKE_DIRECTORY ${SHIPPED_LINK_MAPS})

include(CheckLinkerFlag)
# Makes the loader resolve the programs' own imports from System32 only.
check_linker_flag(CXX "-Wl,--dependent-load-flag,0x800" HAVE_DEPENDENT_LOAD_FLAG)

add_library(win32_platform STATIC platform/win32/win32_platform.cpp)
target_link_libraries(win32_platform PUBLIC platform_layer)
target_link_libraries(win32_platform PUBLIC shlwapi shell32 user32 advapi32 gdi32)

# The runtimes linked in statically, and the link map of the notices.
function(link_shipped_program name)
  target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++
                      LINKER:-Map=${SHIPPED_LINK_MAPS}/${name}.map)
endfunction()

# NAME.rc in the lowercase folder includes NAME.manifest, made from
# NAME.manifest.in with the project's version, and program_version.h; both lie
# in the generated folder, which is on the include path of the resource compiler.
function(add_setup_program name)
  string(TOLOWER ${name} folder)
  set(generated ${PROJECT_BINARY_DIR}/generated)
  configure_file(${PROJECT_SOURCE_DIR}/${folder}/${name}.manifest.in ${generated}/${name}.manifest
                 @ONLY)
  set_source_files_properties(${folder}/${name}.rc PROPERTIES
    OBJECT_DEPENDS "${generated}/${name}.manifest;${generated}/program_version.h")
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE win32_platform)
  link_shipped_program(${name})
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
link_shipped_program(packcheck)

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/CMakeLists.txt)
  add_subdirectory(tests/e2e)
endif()

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/bench/CMakeLists.txt)
  add_subdirectory(bench)
endif()
