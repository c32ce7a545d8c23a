# How the optimised door is linked. A BBS starts one door process per
# caller, so what each start costs is paid once per node: every shared
# library is one more file for the dynamic loader to map and relocate, and
# its relocated data is private to each process. The optimised build
# therefore carries the C++ runtime (libstdc++, libgcc) in the binary. The
# C library stays shared on purpose: its user, group and host lookups load
# the NSS modules the system names (systemd, LDAP, mDNS), which a fully
# static binary can load only from the very same C library, and crashes on
# otherwise. ncursesw stays shared too unless TAVMER_STATIC_CURSES says
# otherwise: a packaged door must get curses' fixes with the system's
# (Debian forbids an embedded copy), while a host that builds its own door
# may take the two libraries fewer.
#
# TAVMER_CURSES_LIBRARIES is what the Linux layer links for curses. The
# debug, sanitizer and fuzz builds link as they always did.
option(TAVMER_STATIC_RUNTIME "Optimised build: link libstdc++ and libgcc into the binary" ON)
option(TAVMER_STATIC_CURSES "Optimised build: link ncursesw into the binary too" OFF)

set(TAVMER_CURSES_LIBRARIES ${CURSES_LIBRARIES})
set(TAVMER_LINK_STATIC_RUNTIME OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND TAVMER_STATIC_RUNTIME AND NOT TAVMER_SANITIZE
   AND NOT TAVMER_FUZZ)
  set(TAVMER_LINK_STATIC_RUNTIME ON)
  if(TAVMER_STATIC_CURSES)
    find_library(TAVMER_NCURSESW_ARCHIVE NAMES libncursesw.a)
    find_library(TAVMER_TINFO_ARCHIVE NAMES libtinfo.a)
    if(TAVMER_NCURSESW_ARCHIVE AND TAVMER_TINFO_ARCHIVE)
      set(TAVMER_CURSES_LIBRARIES ${TAVMER_NCURSESW_ARCHIVE} ${TAVMER_TINFO_ARCHIVE})
    else()
      message(STATUS "No static ncursesw: the optimised door links the shared one")
    endif()
  endif()
endif()

# The program's own link: the C++ runtime in the binary, and no shared
# library that nothing calls.
function(tavmer_host_link target)
  if(TAVMER_LINK_STATIC_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc LINKER:--as-needed)
  endif()
endfunction()
