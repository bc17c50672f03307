# Installation and packaging: `cmake --install` puts the program, its
# launcher entry (.desktop), its AppStream metadata and its icons in place
# under the usual prefix layout; `cpack` (in the build folder) makes a .deb.
#
# The launcher entry, the metadata and the icons are all named after the
# bundle identifier. The entry's StartupWMClass is the class the program
# gives its windows (the product name), so a desktop matches a running
# window to its entry, name and icon.

include(GNUInstallDirs)

set(ORVEL_WINDOW_CLASS "Orvel")      # the product name; see set_application_identity
set(ORVEL_INSTALLED_PROGRAM "orvel") # found on PATH
set(orvel_desktop_dir "${PROJECT_BINARY_DIR}/desktop")
configure_file("${PROJECT_SOURCE_DIR}/resources/desktop/orvel.desktop.in"
               "${orvel_desktop_dir}/${ORVEL_BUNDLE_ID}.desktop" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/resources/desktop/orvel.metainfo.xml.in"
               "${orvel_desktop_dir}/${ORVEL_BUNDLE_ID}.metainfo.xml" @ONLY)

install(TARGETS orvel RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${orvel_desktop_dir}/${ORVEL_BUNDLE_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${orvel_desktop_dir}/${ORVEL_BUNDLE_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(icon IN ITEMS "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
  string(REPLACE ":" ";" icon "${icon}")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES "${PROJECT_SOURCE_DIR}/resources/icons/${file}"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps"
          RENAME "${ORVEL_BUNDLE_ID}.png")
endforeach()

# ---- .deb --------------------------------------------------------------------
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "orvel")
set(CPACK_PACKAGE_VENDOR "Orvel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Orvel — the to-do list that works on itself")
set(CPACK_PACKAGE_DESCRIPTION
    "The desktop program of the Orvel to-do list: a window of its own, with a menu bar whose commands work like the list's keyboard shortcuts.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orvel <desktop@orvel.example>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvel.example/")
# Dependencies: computed from the libraries the program links when
# dpkg-shlibdeps (dpkg-dev) is there, else the Debian 12 packages by name.
find_program(ORVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ORVEL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libgtk-3-0 (>= 3.24), libwebkit2gtk-4.1-0 (>= 2.40), libsoup-3.0-0, libicu72, libpcre2-8-0, libboost-json1.81.0, libstdc++6, libc6")
endif()
include(CPack)

# ---- Check of the installed files and the package ------------------------------
if(ORVEL_BUILD_TESTS)
  add_test(NAME install.desktop_files_and_package
           COMMAND "${PROJECT_SOURCE_DIR}/tests/install/check_install.sh"
                   "${PROJECT_BINARY_DIR}" "${ORVEL_BUNDLE_ID}" "${ORVEL_WINDOW_CLASS}")
  set_tests_properties(install.desktop_files_and_package PROPERTIES TIMEOUT 300 LABELS install)
endif()
