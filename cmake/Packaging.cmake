# The Debian package, built by CPack from the install rules:
#   cmake --build build/release --target package     (or: cd build/release && cpack)
# gives tabhaul_<version>_<arch>.deb with both programs, the .desktop file and
# icon, the user guide and the manual page. dpkg-shlibdeps declares the
# shared libraries the programs link (Qt, ICU, the C++ runtime); what they
# load at run time without linking it is declared here.
set(TABHAUL_MAINTAINER "Tabhaul developers <tabhaul@example.org>" CACHE STRING
    "The Maintainer field of the Debian package")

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
