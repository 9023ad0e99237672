# Desktop integration files, their install rules and the Debian package.
#
#   cmake --install BUILD [--prefix /usr]      installs the program and its desktop files
#   cpack --config BUILD/CPackConfig.cmake     builds kestrum-desktop_<version>_<arch>.deb
#
# The program itself is installed by src/main (bin/kestrum-desktop). The
# engine runtime is not part of this package: the engine's own package puts it
# at /usr/lib/Kestrum/runtime, where the program looks for it (docs/packaging.md).

include(GNUInstallDirs)

# The desktop files are named after the program class the window announces
# (WM_CLASS on X11, app_id on Wayland), so desktops match the running window
# to its entry, icon and name.
set(KESTRUM_APP_ID ${KESTRUM_IDENTIFIER})
set(KESTRUM_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

install(FILES ${KESTRUM_PACKAGING_DIR}/${KESTRUM_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KESTRUM_PACKAGING_DIR}/${KESTRUM_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# icons/ holds the artwork at each size it is drawn at; 128x128@2x is 256 px.
foreach(pkg_entry IN ITEMS "32x32.png:32" "128x128.png:128" "128x128@2x.png:256")
  string(REPLACE ":" ";" pkg_entry "${pkg_entry}")
  list(GET pkg_entry 0 pkg_file)
  list(GET pkg_entry 1 pkg_size)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${pkg_file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${pkg_size}x${pkg_size}/apps
          RENAME ${KESTRUM_APP_ID}.png)
endforeach()
# The drawing itself for any size, and the flat one-colour form desktops
# recolour for panels and lists.
install(FILES ${PROJECT_SOURCE_DIR}/icons/icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${KESTRUM_APP_ID}.svg)
install(FILES ${PROJECT_SOURCE_DIR}/icons/icon-symbolic.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps
        RENAME ${KESTRUM_APP_ID}-symbolic.svg)

install(FILES ${KESTRUM_PACKAGING_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual page and the package changelog are installed compressed, as
# Debian keeps them; -n leaves name and time out so the bytes are reproducible.
find_program(KESTRUM_GZIP gzip REQUIRED)
set(pkg_compressed_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging)
set(pkg_compressed_files)
foreach(pkg_entry IN ITEMS "kestrum-desktop.1:kestrum-desktop.1.gz" "changelog:changelog.gz")
  string(REPLACE ":" ";" pkg_entry "${pkg_entry}")
  list(GET pkg_entry 0 pkg_source)
  list(GET pkg_entry 1 pkg_output)
  add_custom_command(
    OUTPUT ${pkg_compressed_dir}/${pkg_output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg_compressed_dir}
    COMMAND ${KESTRUM_GZIP} -9nc ${KESTRUM_PACKAGING_DIR}/${pkg_source} > ${pkg_compressed_dir}/${pkg_output}
    DEPENDS ${KESTRUM_PACKAGING_DIR}/${pkg_source}
    COMMENT "Compressing ${pkg_source}"
    VERBATIM)
  list(APPEND pkg_compressed_files ${pkg_compressed_dir}/${pkg_output})
endforeach()
add_custom_target(kestrum_packaging_files ALL DEPENDS ${pkg_compressed_files})
install(FILES ${pkg_compressed_dir}/kestrum-desktop.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${pkg_compressed_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# --- Debian package ----------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrum")
set(CPACK_PACKAGE_CONTACT "Kestrum developers <desktop@kestrum.app>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://kestrum.app/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "native window for the Kestrum local design workbench")
# The extended description, wrapped for the package's control file.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Kestrum desktop: native window for the local workbench (assistant, engine,"
  "isolated Vela agent)."
  ""
  "Kestrum is a design workbench whose assistant, CAD engine and isolated Vela"
  "agent all run on the user's own machine. This package holds its desktop"
  "window: it finds the engine runtime (/usr/lib/Kestrum/runtime, installed by"
  "the engine's own package) or an installed kestrum command, starts the"
  "workbench server and shows the workbench. While the engine starts, a start"
  "page reports each stage; a failed start shows its reason and the log file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Release builds carry debug information; the package ships the program stripped.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies are read off the program by dpkg-shlibdeps; the
# project config makes cpack fail rather than pack without them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${KESTRUM_PACKAGING_DIR}/CPackProjectConfig.cmake)
# xdg-open opens the log folder and links that leave the window. The texts
# are Chinese, and Debian's desktop tasks install no CJK face: without one
# every character of the splash page is a box.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-noto-cjk | fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
