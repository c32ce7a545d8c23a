# Run by CPack on the staging directory before the .deb is made: what a
# Debian package carries besides what the install rules put there.
# CPACK_TEMPORARY_INSTALL_DIRECTORY is the staging root.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
set(doc "${root}/usr/share/doc/tavmer")
set(source "${CMAKE_CURRENT_LIST_DIR}")

find_program(GZIP gzip REQUIRED)
# Reproducible: no name or time stamp in the gzip header.
function(deb_gzip path)
  execute_process(COMMAND ${GZIP} -9nf "${path}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${path} failed")
  endif()
endfunction()

if(NOT EXISTS "${root}/usr/bin/tavmer")
  message(FATAL_ERROR "the staging directory ${root} holds no usr/bin/tavmer")
endif()
deb_gzip("${root}/usr/share/man/man1/tavmer.1")
file(COPY "${source}/copyright" DESTINATION "${doc}")
configure_file("${source}/changelog" "${doc}/changelog" @ONLY)
deb_gzip("${doc}/changelog")
