# Installs the build into a staging directory under PREFIX /usr, checks that
# each file is where the README says, that the samples name /usr, that the
# installed man page renders,
# and that uninstalling leaves no file behind.
# Usage: cmake -DBUILD_DIR=build -DSTAGE=/tmp/x -P check_install.cmake
file(REMOVE_RECURSE "${STAGE}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${errors}")
endif()

set(root "${STAGE}/usr")
foreach(path
    bin/tavmer
    share/man/man1/tavmer.1
    share/doc/tavmer/README.md
    share/doc/tavmer/architecture.md
    share/doc/tavmer/hosts.md
    share/doc/tavmer/examples/demo/TAVMER.CNF
    share/doc/tavmer/examples/demo/drop/DOOR.SYS
    share/doc/tavmer/examples/inetd.conf
    share/doc/tavmer/examples/xinetd.d/tavmer
    share/doc/tavmer/examples/systemd/tavmer.socket
    share/doc/tavmer/examples/systemd/tavmer@.service
    share/doc/tavmer/examples/tavmer-guest)
  if(NOT EXISTS "${root}/${path}")
    message(FATAL_ERROR "not installed: ${root}/${path}")
  endif()
endforeach()
foreach(program bin/tavmer share/doc/tavmer/examples/tavmer-guest)
  execute_process(COMMAND test -x "${root}/${program}" RESULT_VARIABLE not_executable)
  if(NOT not_executable EQUAL 0)
    message(FATAL_ERROR "not executable: ${root}/${program}")
  endif()
endforeach()

# The samples, wrappers and man page name the prefix they were installed
# under, never the default one.
file(GLOB_RECURSE samples "${root}/share/doc/tavmer/examples/*")
list(FILTER samples EXCLUDE REGEX "/examples/demo/")
foreach(path ${samples} "${root}/share/man/man1/tavmer.1")
  file(READ "${path}" text)
  if(text MATCHES "/usr/local/")
    message(FATAL_ERROR "names /usr/local after an install under /usr: ${path}")
  endif()
endforeach()
foreach(wrapper tavmer-guest tavmer-connect tavmer-magicka)
  file(READ "${root}/share/doc/tavmer/examples/${wrapper}" text)
  if(NOT text MATCHES "TAVMER:-/usr/bin/tavmer}")
    message(FATAL_ERROR "${wrapper} does not run /usr/bin/tavmer by default")
  endif()
endforeach()
file(READ "${root}/share/doc/tavmer/examples/inetd.conf" text)
if(NOT text MATCHES "\t/usr/bin/tavmer-guest\t")
  message(FATAL_ERROR "the inetd line does not name /usr/bin/tavmer-guest")
endif()

find_program(MAN man)
if(MAN)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 ${MAN} -l "${root}/share/man/man1/tavmer.1"
    RESULT_VARIABLE result OUTPUT_VARIABLE page ERROR_VARIABLE errors)
  if(NOT result EQUAL 0 OR NOT page MATCHES "EXIT STATUS")
    message(FATAL_ERROR "man -l of the installed page failed: ${errors}")
  endif()
else()
  message(STATUS "man is not installed: the installed page's rendering is not checked")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}
          ${CMAKE_COMMAND} -DMANIFEST=${BUILD_DIR}/install_manifest.txt
          -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "uninstall failed: ${errors}")
endif()
file(GLOB_RECURSE left "${STAGE}/*")
if(left)
  message(FATAL_ERROR "left after uninstall: ${left}")
endif()
if(EXISTS "${root}/share/doc/tavmer")
  message(FATAL_ERROR "left after uninstall: ${root}/share/doc/tavmer")
endif()
file(REMOVE_RECURSE "${STAGE}")
