# What `cmake --install` (and `make install`) puts where: the door in bin/,
# its man page, the README and docs, and the examples a sysop starts from
# (the demo node and the sample host files). PREFIX and DESTDIR are CMake's.
include(GNUInstallDirs)

set(TAVMER_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavmer)

if(TARGET tavmer)
  install(TARGETS tavmer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES man/tavmer.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${TAVMER_DOC_DIR})
install(DIRECTORY docs/ DESTINATION ${TAVMER_DOC_DIR})
install(DIRECTORY demo/ DESTINATION ${TAVMER_DOC_DIR}/examples/demo)
# Scripts keep their execute bits; the rest are plain files.
install(DIRECTORY examples/ DESTINATION ${TAVMER_DOC_DIR}/examples USE_SOURCE_PERMISSIONS)
# Last: the installed samples, wrappers and man page name this prefix.
install(CODE "set(TAVMER_EXAMPLES_DIR \"${TAVMER_DOC_DIR}/examples\")
set(TAVMER_MAN_DIR \"${CMAKE_INSTALL_MANDIR}/man1\")")
install(SCRIPT cmake/install_prefix.cmake)
