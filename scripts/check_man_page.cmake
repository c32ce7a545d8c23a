# Formats the man page with groff's man macros and every warning on, and
# fails on any warning or error, or on a section missing; says it is not
# checked (the test counts as skipped) when groff is missing.
# Usage: cmake -DPAGE=man/tavmer.1 -P check_man_page.cmake
find_program(GROFF groff)
if(NOT GROFF)
  message("groff is not installed: the man page is not checked (apt-get install groff-base)")
  return()
endif()
execute_process(
  COMMAND ${GROFF} -man -Tutf8 -ww -z ${PAGE}
  RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "groff on ${PAGE}:\n${errors}")
endif()
execute_process(
  COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u ${PAGE}
  RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_QUIET)
foreach(section NAME SYNOPSIS OPTIONS "EXIT STATUS" FILES ENVIRONMENT EXAMPLES)
  string(FIND "${text}" "${section}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} has no ${section} section")
  endif()
endforeach()
