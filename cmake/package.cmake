# make deb: a Debian package of what `make install PREFIX=/usr` installs,
# made by CPack's DEB generator from the same install rules, with DESTDIR
# set as make install sets it (so anything the rules write that names the
# prefix names /usr), its dependencies worked out from the binary by
# dpkg-shlibdeps (and curses named, which the binary loads only for a
# view), the binary stripped, and what Debian's policy asks of a
# package that a plain install does not do (the man page compressed, the
# copyright and changelog files) done in the staging directory by
# cmake/deb/prepare.cmake.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavmer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tavmer developers")
set(CPACK_PACKAGE_CONTACT "Tavmer maintainers <maintainers@users.noreply.c-seed-4a764659.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door that shows a node's text and ANSI screens")
# The first line of the control file's description is the summary; this
# is the extended one under it.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "A bulletin-board system starts tavmer for one caller on one node after\n"
       "writing a drop file (DOOR.SYS, DOOR32.SYS, DORINFOn.DEF or CHAIN.TXT).\n"
       "The door shows a welcome screen, then a numbered menu of text and ANSI\n"
       "screens, paged, and can give the minutes spent back as time credit. The\n"
       "sysop watches the call with a status bar, hotkeys, chat and a shell, on\n"
       "the door's terminal or attached to a headless door.")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The view loads ncursesw (and with it tinfo) by its soname when it starts
# (src/pc/host/view/curses_calls.cpp), so dpkg-shlibdeps, which reads the
# binary's links, no longer sees them: the package names them itself, as
# the shlibs of version 6 would. dpkg-shlibdeps adds the C library.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libncursesw6 (>= 6), libtinfo6 (>= 6)")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb/prepare.cmake)
include(CPack)
