# The tables of code pages 932 and 1252: scripts/gen_code_pages.py writes
# them from Python's own codecs into generated/text/code_page_tables.cpp at
# build time. CODE_PAGE_TABLES_SOURCE names the file for text_layer.
find_package(Python3 3.11 REQUIRED COMPONENTS Interpreter)

set(CODE_PAGES_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/gen_code_pages.py)
set(CODE_PAGE_TABLES_SOURCE ${PROJECT_BINARY_DIR}/generated/text/code_page_tables.cpp)
add_custom_command(
  OUTPUT ${CODE_PAGE_TABLES_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated/text
  COMMAND ${Python3_EXECUTABLE} ${CODE_PAGES_SCRIPT} ${CODE_PAGE_TABLES_SOURCE}
  DEPENDS ${CODE_PAGES_SCRIPT}
  COMMENT "Making the code page tables"
  VERBATIM)
