# Installed as Debian lays out a library: the run-time file under its SONAME
# in the multiarch folder, the link, header and pkg-config file for builders.
# Also under /usr/local, whose multiarch folder is on Debian's search path.
# A build folder made before this rule holds GNUInstallDirs' plain "lib": it
# is moved once; a folder given on the command line is kept.
if(CMAKE_LIBRARY_ARCHITECTURE AND EXISTS /etc/debian_version AND NOT DEFINED CACHE{ISH32_MULTIARCH_LIBDIR})
  if(NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR} OR CMAKE_INSTALL_LIBDIR STREQUAL "lib")
    set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH "Object code libraries" FORCE)
  endif()
  set(ISH32_MULTIARCH_LIBDIR ON CACHE INTERNAL "the multiarch library folder was chosen")
endif()
include(GNUInstallDirs)

# Components, one a Debian package: library (the run-time file), development
# (the link, header and pkg-config file) and tool.
install(TARGETS ish32_shared LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
        NAMELINK_COMPONENT development)
# The mail reader goes with the run-time library, in a folder of its own.
install(TARGETS ish32_mail LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/ish32 COMPONENT library)
install(TARGETS ish32_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
install(CODE "file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/ish32\")"
        COMPONENT tool)
install(FILES include/ish32.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

# The prefix is known only at install time (cmake --install --prefix, CPack),
# so the file is written then, straight into the tree being installed.
set(ISH32_PC_PREFIX "@ISH32_PC_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/ish32.pc.in ${CMAKE_CURRENT_BINARY_DIR}/ish32.pc.in @ONLY)
install(CODE "
  set(ISH32_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/ish32.pc\")
  message(STATUS \"Installing: \${pc}\")
  configure_file(\"${CMAKE_CURRENT_BINARY_DIR}/ish32.pc.in\" \"\${pc}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc}\")
" COMPONENT development)
