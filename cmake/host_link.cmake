# How the optimised door is linked. A BBS starts one door process per
# caller, so what each start costs is paid once per node: every shared
# library is one more file for the dynamic loader to map and relocate, and
# its relocated data is private to each process. The optimised build
# therefore carries the C++ runtime (libstdc++, libgcc) in the binary. The
# C library stays shared on purpose: its user, group and host lookups load
# the NSS modules the system names (systemd, LDAP, mDNS), which a fully
# static binary can load only from the very same C library, and crashes on
# otherwise.
#
# The debug, sanitizer and fuzz builds link the C++ runtime as they always
# did.
#
# No build links curses: the view loads the system's ncursesw when it
# starts (src/pc/host/view/curses_calls.h), so that a headless door, as
# most are, never maps it. A packaged door still gets curses' fixes with
# the system's (Debian forbids an embedded copy, and a static copy would
# now save a door nothing it has not saved already); the package names the
# two libraries itself (cmake/package.cmake).
option(TAVMER_STATIC_RUNTIME "Optimised build: link libstdc++ and libgcc into the binary" ON)

set(TAVMER_LINK_STATIC_RUNTIME OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND TAVMER_STATIC_RUNTIME AND NOT TAVMER_SANITIZE
   AND NOT TAVMER_FUZZ)
  set(TAVMER_LINK_STATIC_RUNTIME ON)
endif()

# The program's own link: the C++ runtime in the binary, and no shared
# library that nothing calls.
function(tavmer_host_link target)
  if(TAVMER_LINK_STATIC_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc LINKER:--as-needed)
  endif()
endfunction()
