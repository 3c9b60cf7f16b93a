# Each program's messages stand in one table, <dir>/messages.toml. At build
# time scripts/gen_messages.py makes it into generated/messages/<dir>_messages.h
# (every text as UTF-8, the Japanese ones also in code page 932) and, where the
# table has a string table, <dir>_messages.rc for the program's .rc file.
# tomllib reads the tables: Python 3.11 or later.
find_package(Python3 3.11 REQUIRED COMPONENTS Interpreter)

set(MESSAGES_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated)
set(MESSAGES_DIR ${MESSAGES_INCLUDE_DIR}/messages)
set(MESSAGES_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/gen_messages.py)
set(MESSAGES_OUTPUTS)

# add_message_table(<dir> [RC]): the table <dir>/messages.toml in namespace <dir>::messages.
function(add_message_table dir)
  cmake_parse_arguments(MT "RC" "" "" ${ARGN})
  set(table ${PROJECT_SOURCE_DIR}/${dir}/messages.toml)
  set(header ${MESSAGES_DIR}/${dir}_messages.h)
  set(outputs ${header})
  set(rc_args)
  if(MT_RC)
    set(rc ${MESSAGES_DIR}/${dir}_messages.rc)
    list(APPEND outputs ${rc})
    set(rc_args --rc ${rc})
    set(${dir}_MESSAGES_RC ${rc} PARENT_SCOPE)
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${Python3_EXECUTABLE} ${MESSAGES_SCRIPT} ${table} --namespace ${dir}::messages
            --source-name ${dir}/messages.toml --header ${header} ${rc_args}
    DEPENDS ${MESSAGES_SCRIPT} ${table}
    COMMENT "Making the message table ${dir}/messages.toml"
    VERBATIM)
  set(MESSAGES_OUTPUTS ${MESSAGES_OUTPUTS} ${outputs} PARENT_SCOPE)
endfunction()

add_message_table(run)
add_message_table(ambrel RC)
add_message_table(corvenna RC)

# Every target that links run_layer waits for the tables and finds them.
add_custom_target(program_messages DEPENDS ${MESSAGES_OUTPUTS})

# The .rc files #include their fragment; windres leaves no note of that.
set_source_files_properties(${PROJECT_SOURCE_DIR}/ambrel/Ambrel.rc PROPERTIES
                            OBJECT_DEPENDS ${ambrel_MESSAGES_RC})
set_source_files_properties(${PROJECT_SOURCE_DIR}/corvenna/Corvenna.rc PROPERTIES
                            OBJECT_DEPENDS ${corvenna_MESSAGES_RC})
