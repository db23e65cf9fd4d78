# The 32-bit linker's default script keeps every .eh_frame input section, and an
# unwind table refers to its function, so --gc-sections can drop no function of a
# library built with unwind tables: the C++ runtime's string instantiations came
# whole (about 190 KB with the tables themselves). Our code has no unwind tables
# and catches nothing, so an exception can never be unwound through it anyway.
# vx_drop_unused_unwind_tables(TARGET) links TARGET with the default script minus
# that KEEP, so tables and functions go unless something else refers to them.
function(vx_drop_unused_unwind_tables target)
  # The link itself fails (nothing to link); the script is printed first.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -Wl,--verbose -x c /dev/null -o /dev/null
                  OUTPUT_VARIABLE ld_out ERROR_QUIET)
  string(FIND "${ld_out}" "==================================================" begin)
  string(FIND "${ld_out}" "==================================================" end REVERSE)
  if(begin EQUAL -1 OR end LESS_EQUAL begin)
    message(FATAL_ERROR "The linker printed no default script")
  endif()
  math(EXPR begin "${begin} + 50")
  math(EXPR length "${end} - ${begin}")
  string(SUBSTRING "${ld_out}" ${begin} ${length} script)
  string(REGEX REPLACE "KEEP *\\( *\\*\\(\\.eh_frame\\*\\) *\\)" "*(.eh_frame*)" lean "${script}")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND lean STREQUAL script)
    message(FATAL_ERROR "The linker's default script keeps no .eh_frame: check unwind_tables.cmake")
  endif()
  set(path ${CMAKE_CURRENT_BINARY_DIR}/${target}.x)
  # Copied only when it changed, so that a new configure does not relink.
  file(WRITE ${path}.new "${lean}")
  configure_file(${path}.new ${path} COPYONLY)
  target_link_options(${target} PRIVATE -Wl,-T,${path})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${path})
endfunction()
