# Read by cpack just before it packs. Without dpkg-shlibdeps CPack would still
# make the Debian package, silently with no dependencies at all; refuse instead.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(KESTRUM_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT KESTRUM_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps was not found (Debian package dpkg-dev): "
                        "the package's dependencies cannot be computed")
  endif()
endif()
