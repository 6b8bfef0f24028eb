# A Debian package of everything `cmake --install` puts in place:
#   cpack --config build/CPackConfig.cmake   gives tsumugi_1.10_<arch>.deb
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tsumugi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tsumugi developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "make ISH text from files and restore files from ISH text")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Tsumugi developers")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION
"Tsumugi is a desktop program with a Japanese interface for ISH, the
binary-to-text encoding of Japanese mail and bulletin-board systems. It
makes ISH text files from files and restores files from ISH text in files,
saved mails, logs or on the clipboard; CRC checks and line-level error
correction rebuild damaged lines.

The package holds the program, its ISH library libish32 with its header
and pkg-config file, and the ish32 command-line tool.")
# Run-time libraries from dpkg-shlibdeps; Qt's platform plugins and its own
# Japanese texts are loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic | fonts-noto-cjk")
# A shlibs file for libish32.so.0 and the ldconfig trigger that goes with it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
include(CPack)
