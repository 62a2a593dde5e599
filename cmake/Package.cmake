# The Debian package, made with `cpack -G DEB` in the build directory and installing under /usr.
# Its one run-time dependency is computed by dpkg-shlibdeps (the C library), and its shlibs
# and triggers files let other packages depend on libdorvane.so.1 and keep the loader's cache
# current.
set(DORVANE_PACKAGE_MAINTAINER "dorvane maintainers <maintainers@dorvane.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME dorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "${DORVANE_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR DEB)
# `cpack --config CPackSourceConfig.cmake` packs the sources alone, without build trees.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/" "/node_modules/")
# Installed files are stripped in the package; the build tree keeps its debug information.
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Debian's synopsis starts without an article; the lines below it stay under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small, fast minifier for HTML, CSS and JavaScript")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
dorvane shrinks web source files in one left-to-right pass with fixed
rules and no parser, so its cost grows linearly with its input, and it is
careful never to change what a page shows or does. HTML loses comments and
the whitespace a browser never renders, and its style blocks are minified
as CSS; CSS loses comments and whitespace and gets a few shorter forms;
JavaScript is copied through unchanged.
The package holds the program dorvane and the shared library
libdorvane.so.1 with its C header, pkg-config module, CMake package and
manual pages.]=])
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)

# What Debian asks of every package: the copyright file and, compressed, the changelog. The
# copyright file is made from LICENSE, the one place the terms are written: its copyright line,
# and its permission notice in the machine-readable format (each line indented, "." for a blank).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE dorvane_license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" dorvane_copyright "${dorvane_license}")
set(dorvane_copyright ${CMAKE_MATCH_1})
string(FIND "${dorvane_license}" "Permission" dorvane_notice_start)
string(SUBSTRING "${dorvane_license}" ${dorvane_notice_start} -1 dorvane_license_notice)
string(STRIP "${dorvane_license_notice}" dorvane_license_notice)
string(REPLACE "\n\n" "\n.\n" dorvane_license_notice "${dorvane_license_notice}")
string(REPLACE "\n" "\n " dorvane_license_notice " ${dorvane_license_notice}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright
    @ONLY)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    COMMAND ${DORVANE_GZIP} -9 -n -c ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
            > ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
    VERBATIM)
add_custom_target(dorvane_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
