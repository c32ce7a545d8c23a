# Run by `cmake --install` after the files are in place: the samples, the
# wrappers and the man page are written naming /usr/local, the default
# prefix; here they are made to name the prefix they were installed under,
# so that an install in /opt/tavmer runs /opt/tavmer/bin/tavmer. DESTDIR
# is where the files are now, never what they name.
set(prefix "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/+$" "" prefix "${prefix}")
set(root "$ENV{DESTDIR}${prefix}")
if(prefix STREQUAL "/usr/local")
  return()
endif()

file(GLOB_RECURSE named
  "${root}/${TAVMER_EXAMPLES_DIR}/*"
  "${root}/${TAVMER_MAN_DIR}/tavmer.1")
foreach(path ${named})
  # The demo node is the caller's screens and the door's data, not paths.
  if(path MATCHES "/examples/demo/" OR IS_SYMLINK "${path}")
    continue()
  endif()
  file(READ "${path}" text)
  string(FIND "${text}" "/usr/local/" at)
  if(at EQUAL -1)
    continue()
  endif()
  string(REPLACE "/usr/local/" "${prefix}/" text "${text}")
  # file(WRITE) keeps the permissions of the file it overwrites.
  file(WRITE "${path}" "${text}")
endforeach()
