# The Debian package, built by CPack from the install rules:
#   cmake --build build/release --target package     (or: cd build/release && cpack)
# gives tabhaul_<version>-<release>_<arch>.deb with both programs, the
# .desktop file and icon, the user guide, the manual pages, and the copyright
# and changelog files Debian asks of every package. dpkg-shlibdeps declares
# the shared libraries the programs link (Qt, ICU, the C++ runtime); what they
# load at run time without linking it is declared here.
#
# Who builds a package for a distribution sets its maintainer:
#   cmake -DTABHAUL_MAINTAINER="Name <address>" ...
set(TABHAUL_MAINTAINER "Tabhaul developers <tabhaul@users.noreply.github.com>" CACHE STRING
    "The Maintainer field of the Debian package, and the signer of its changelog")
set(TABHAUL_PACKAGE_RELEASE "1" CACHE STRING "The Debian revision of the package")
# Build trees configured before kept the earlier placeholder in their cache.
if(TABHAUL_MAINTAINER STREQUAL "Tabhaul developers <tabhaul@example.org>")
  set(TABHAUL_MAINTAINER "Tabhaul developers <tabhaul@users.noreply.github.com>" CACHE STRING
      "The Maintainer field of the Debian package, and the signer of its changelog" FORCE)
endif()
if(NOT TABHAUL_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$" OR
   TABHAUL_MAINTAINER MATCHES "@(example\\.(org|com|net)|localhost|[^>]*\\.invalid)>")
  message(FATAL_ERROR "TABHAUL_MAINTAINER must read \"Name <address>\" with a real address, "
                      "not \"${TABHAUL_MAINTAINER}\"")
endif()

# /usr/share/doc/tabhaul: the licence in Debian's machine-readable form and the
# package's changelog, compressed as Debian policy asks.
set(TABHAUL_PACKAGE_VERSION "${PROJECT_VERSION}-${TABHAUL_PACKAGE_RELEASE}")
set(debian_doc "${CMAKE_BINARY_DIR}/debian-doc")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${debian_doc}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${debian_doc}/changelog.Debian @ONLY)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
add_custom_command(OUTPUT ${debian_doc}/changelog.Debian.gz
  COMMAND ${GZIP_EXECUTABLE} -9nkf ${debian_doc}/changelog.Debian
  DEPENDS ${debian_doc}/changelog.Debian
  COMMENT "Compressing the package's changelog")
add_custom_target(debian-changelog ALL DEPENDS ${debian_doc}/changelog.Debian.gz)
include(GNUInstallDirs)
install(FILES ${debian_doc}/copyright ${debian_doc}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tabhaul)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tabhaul")
set(CPACK_PACKAGE_VENDOR "Tabhaul")
set(CPACK_PACKAGE_CONTACT "${TABHAUL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "moves Paradox tables into Microsoft Access databases")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tabhaul converts the tables of a Paradox database (a folder of .DB files\n"
    "with their companions) into a Microsoft Access (Jet 4, .mdb) database:\n"
    "column types, required fields, keys, indexes and every record, memos and\n"
    "binary contents included. It has a window (tabhaul) and a command line\n"
    "(tabhaul-convert) that can list, convert, verify and report; neither\n"
    "needs Windows or a database engine.")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${TABHAUL_PACKAGE_RELEASE}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds its display plugins at run time: without them the window cannot
# open. The SVG plugin draws the window's icon, the fonts give the window its
# intended look, xdg-open opens the user guide from the banner.
if(TABHAUL_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6svg6, fonts-wine, fonts-liberation, xdg-utils")
endif()
include(CPack)
