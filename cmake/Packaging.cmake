# The Debian packages, one for each install component, from one build:
#   cpack --config build/CPackConfig.cmake -B build/package
# makes libish32-0, libish32-dev, ish32 and tsumugi_<version>_<arch>.deb.
#   component    package       holds
#   library      libish32-0    the run-time library (shlibs, ldconfig trigger)
#   development  libish32-dev  ish32.h, the libish32.so link, ish32.pc
#   tool         ish32         the ish32 command, its manuals, its completion
#   program      tsumugi       the program, menu entry, icons, file type, metainfo, manuals
include(GNUInstallDirs)

# Version, maintainer and date come from the top entry of data/debian/changelog.
set(tsumugi_changelog ${PROJECT_SOURCE_DIR}/data/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tsumugi_changelog})
file(STRINGS ${tsumugi_changelog} tsumugi_changelog_lines)
list(GET tsumugi_changelog_lines 0 tsumugi_changelog_top)
if(NOT tsumugi_changelog_top MATCHES "^tsumugi \\(([^-]+)-([^)]+)\\) ")
  message(FATAL_ERROR "data/debian/changelog: the top entry is not 'tsumugi (VERSION-REVISION) ...'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "data/debian/changelog: the top entry is for ${CMAKE_MATCH_1}, the program is "
                      "${PROJECT_VERSION}: give the new version an entry")
endif()
set(TSUMUGI_DEB_REVISION ${CMAKE_MATCH_2})
set(TSUMUGI_DEB_VERSION ${PROJECT_VERSION}-${TSUMUGI_DEB_REVISION})
foreach(line IN LISTS tsumugi_changelog_lines)
  if(line MATCHES "^ -- (.+ <[^>]+>)  ")
    set(TSUMUGI_MAINTAINER "${CMAKE_MATCH_1}")
    break()
  endif()
endforeach()
set(TSUMUGI_HOMEPAGE "https://tsumugi-ish.github.io/tsumugi/")

# Each package's copyright, in Debian's machine-readable form with LICENSE's
# text, its changelog, and the lintian tag it overrides (data/debian/lintian-overrides
# gives the reason).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE tsumugi_license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
if(NOT tsumugi_license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(Permission .*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE is not the MIT License with one copyright line")
endif()
set(TSUMUGI_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n\n" "\n.\n" TSUMUGI_LICENSE_TEXT "${CMAKE_MATCH_2}")
string(REGEX REPLACE "\n" "\n " TSUMUGI_LICENSE_TEXT " ${TSUMUGI_LICENSE_TEXT}")
set(tsumugi_debian ${CMAKE_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/copyright.in ${tsumugi_debian}/copyright @ONLY)
add_custom_command(OUTPUT ${tsumugi_debian}/changelog.Debian.gz
  COMMAND gzip -9nc ${tsumugi_changelog} > ${tsumugi_debian}/changelog.Debian.gz
  DEPENDS ${tsumugi_changelog} VERBATIM)
add_custom_target(tsumugi_debian_changelog ALL DEPENDS ${tsumugi_debian}/changelog.Debian.gz)
set(tsumugi_components library development tool program)
set(tsumugi_packages libish32-0 libish32-dev ish32 tsumugi)
foreach(component package IN ZIP_LISTS tsumugi_components tsumugi_packages)
  install(FILES ${tsumugi_debian}/copyright ${tsumugi_debian}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  install(FILES ${PROJECT_SOURCE_DIR}/data/debian/lintian-overrides RENAME ${package}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${tsumugi_components})
set(CPACK_PACKAGE_NAME tsumugi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TSUMUGI_DEB_REVISION})
set(CPACK_PACKAGE_VENDOR "The Tsumugi developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TSUMUGI_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TSUMUGI_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SOURCE tsumugi)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Run-time libraries from dpkg-shlibdeps; the tool's libish32.so.0 is found in
# the build (and named below, at its exact version).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})

# (CPack indents the lines; an empty line parts paragraphs.)
set(tsumugi_about_ish
"ISH is the binary-to-text encoding of Japanese mail and bulletin-board
systems; its CRC checks and line-level error correction rebuild lines that
were lost or damaged on the way.")

# libish32-0. CPack's own dpkg-shlibdeps run and shlibs file would come with
# maintainer scripts that only call ldconfig: the shlibs file and the
# ldconfig trigger are written here, and its Depends come from dpkg-shlibdeps
# when cpack starts (cmake/DebianLibraryDepends.cmake.in).
get_target_property(tsumugi_ish32_soversion ish32_shared SOVERSION)
file(WRITE ${tsumugi_debian}/library/shlibs
     "libish32 ${tsumugi_ish32_soversion} libish32-0 (>= ${TSUMUGI_DEB_VERSION})\n")
file(WRITE ${tsumugi_debian}/library/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libish32-0)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA "${tsumugi_debian}/library/shlibs;${tsumugi_debian}/library/triggers")
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "library to make and restore ISH text
The ISH library libish32 makes ISH text from files and restores files from
ISH text, in mails, logs or any other text.

${tsumugi_about_ish}

This package holds the run-time library.")
configure_file(${PROJECT_SOURCE_DIR}/cmake/DebianLibraryDepends.cmake.in ${tsumugi_debian}/library-depends.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${tsumugi_debian}/library-depends.cmake)

# The development files match the library exactly; so do the tool, which
# reads command lines with the library's own grammar, and the program, which
# accepts only the library versions it was made for.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libish32-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libish32-0 (= ${TSUMUGI_DEB_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "library to make and restore ISH text - development files
The ISH library libish32 makes ISH text from files and restores files from
ISH text, in mails, logs or any other text.

${tsumugi_about_ish}

This package holds what programs of your own build with: the C header
ish32.h, the link to the library and the pkg-config file ish32.pc.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ish32)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "libish32-0 (= ${TSUMUGI_DEB_VERSION})")
set(CPACK_DEBIAN_TOOL_DESCRIPTION "command-line tool to make and restore ISH text
The ish32 command makes ISH text files from files, restores the files of the
ISH texts found in mails, logs or any other text, and lists what the texts
hold. Its messages are in Japanese under a Japanese locale, in English
otherwise.

${tsumugi_about_ish}")

# Qt's platform plugins and its own Japanese texts are loaded at run time,
# and so is libish32.so.0: they are named here.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME tsumugi)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS
    "libish32-0 (= ${TSUMUGI_DEB_VERSION}), qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "fonts-ipafont-gothic | fonts-noto-cjk")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS "ish32")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "make ISH text from files and restore files from ISH text
Tsumugi is a desktop program with a Japanese interface for ISH. It makes ISH
text files from files and restores files from ISH text in files, saved
mails, logs or on the clipboard, all of them or only those chosen; files
opened from the file manager are processed at once.

${tsumugi_about_ish}")
include(CPack)
