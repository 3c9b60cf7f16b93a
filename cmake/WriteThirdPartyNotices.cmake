# Writes THIRD-PARTY-NOTICES: what the link maps of the shipped programs show
# was linked in from outside this project (the compiler's runtime, libstdc++,
# the mingw-w64 runtime and whatever else the toolchain brought), the package
# of the build machine that each of those files came from, and each package's
# licence text as that package carries it.
#
#   cmake -DMAPS=a.map;b.map -DPROGRAMS="A.exe;B.exe" -DOUTPUT=FILE -P WriteThirdPartyNotices.cmake

cmake_minimum_required(VERSION 3.21)

# Inputs from outside the build: archives a member was taken from, and the
# start-up objects the linker always loads. Paths of this project's own
# libraries are relative in the maps and so never match.
set(linked "")
foreach(map IN LISTS MAPS)
  file(STRINGS ${map} lines)
  foreach(line IN LISTS lines)
    set(path "")
    if(line MATCHES "^(/[^(]+\\.a)\\(")
      set(path "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^LOAD (/.+\\.o)$")
      set(path "${CMAKE_MATCH_1}")
    endif()
    if(path)
      file(REAL_PATH "${path}" path)
      list(APPEND linked "${path}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES linked)
list(SORT linked)
if(NOT linked)
  message(FATAL_ERROR "The link maps (${MAPS}) name no file from outside the project.")
endif()

find_program(DPKG dpkg)
find_program(DPKG_QUERY dpkg-query)
if(NOT DPKG OR NOT DPKG_QUERY)
  message(FATAL_ERROR "The notices take the licences of the linked runtimes from the packages "
                      "that hold them, and this build machine has no dpkg.")
endif()
execute_process(COMMAND ${DPKG} -S ${linked} OUTPUT_VARIABLE owners RESULT_VARIABLE status
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "No package holds some linked file, so its licence is unknown:\n${errors}")
endif()

# package -> the names of its files that were linked in.
string(REPLACE "\n" ";" owner_lines "${owners}")
set(packages "")
foreach(line IN LISTS owner_lines)
  if(line MATCHES "^([^,:]+)(:[^,:]+)?[^:]*: (/.+)$")
    set(package ${CMAKE_MATCH_1})
    get_filename_component(name "${CMAKE_MATCH_3}" NAME)
    list(APPEND packages ${package})
    list(APPEND files_of_${package} ${name})
  endif()
endforeach()
list(REMOVE_DUPLICATES packages)
list(SORT packages)

list(POP_BACK PROGRAMS last_program)
string(JOIN ", " program_text ${PROGRAMS})
set(text "THIRD-PARTY NOTICES\n\n${program_text} and ${last_program} are linked statically:\n")
string(APPEND text "besides this project's own code, each carries parts of the files below, from\n"
                   "these packages of the toolchain that built it, under the licences that follow.\n\n")

# Packages whose copyright file is the same file share one licence section.
set(licence_files "")
foreach(package IN LISTS packages)
  execute_process(COMMAND ${DPKG_QUERY} -W "-f=\${Version}\n\${binary:Summary}" ${package}
                  OUTPUT_VARIABLE about OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" about "${about}")
  list(GET about 0 version)
  list(GET about 1 summary)
  set(files ${files_of_${package}})
  list(REMOVE_DUPLICATES files)
  list(SORT files)
  string(JOIN " " file_text ${files})
  string(APPEND text "${package} ${version} (${summary}):\n  ${file_text}\n\n")

  set(copyright /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${copyright})
    message(FATAL_ERROR "The package ${package} has no ${copyright}: its licence is unknown.")
  endif()
  file(REAL_PATH ${copyright} copyright)
  string(MD5 key "${copyright}")
  if(NOT key IN_LIST licence_files)
    list(APPEND licence_files ${key})
    set(licence_${key} ${copyright})
  endif()
  list(APPEND packages_of_${key} ${package})
endforeach()

string(REPEAT "=" 78 rule)
foreach(key IN LISTS licence_files)
  string(JOIN ", " names ${packages_of_${key}})
  file(READ ${licence_${key}} licence)
  string(APPEND text "${rule}\nLicence of: ${names}\n(the package's copyright file, as it is)\n"
                     "${rule}\n\n${licence}\n")
endforeach()

file(WRITE ${OUTPUT} "${text}")
