# Read by cpack before it packages: a .deb without dpkg-shlibdeps (Debian's dpkg-dev) would be
# made with no dependencies at all, and would install where it cannot run.
if(CPACK_GENERATOR STREQUAL "DEB")
  cmake_policy(SET CMP0109 NEW)  # a program is what may be run
  find_program(dpkg_shlibdeps dpkg-shlibdeps)
  if(NOT dpkg_shlibdeps)
    message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps to find its dependencies: install dpkg-dev.")
  endif()
endif()
