# Debian's build flags on the build the packages are made from: those of
# dpkg-buildflags with every hardening feature (fortified calls, stack
# protector, full RELRO with binding at load; PIE is the compiler's default).
# The build type keeps its own choice of optimisation and debug information.
# On by default wherever dpkg-buildflags is, except in a Debug build, whose
# -O0 cannot fortify. The sanitizer builds (ish32 built alone) keep their own.
find_program(TSUMUGI_DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags)
mark_as_advanced(TSUMUGI_DPKG_BUILDFLAGS_PROGRAM)
set(tsumugi_dpkg_default OFF)
if(TSUMUGI_DPKG_BUILDFLAGS_PROGRAM AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(tsumugi_dpkg_default ON)
endif()
option(TSUMUGI_DPKG_BUILDFLAGS "Build with the flags of dpkg-buildflags (hardening=+all)" ${tsumugi_dpkg_default})

if(TSUMUGI_DPKG_BUILDFLAGS)
  if(NOT TSUMUGI_DPKG_BUILDFLAGS_PROGRAM)
    message(FATAL_ERROR "TSUMUGI_DPKG_BUILDFLAGS needs dpkg-buildflags (Debian package dpkg-dev)")
  endif()
  # tsumugi_dpkg_flags(VAR NAME): dpkg-buildflags --get NAME, less -g and -O2.
  function(tsumugi_dpkg_flags var name)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${TSUMUGI_DPKG_BUILDFLAGS_PROGRAM} --get ${name}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(REMOVE_ITEM flags -g -O2)
    list(JOIN flags " " flags)
    set(${var} "${flags}" PARENT_SCOPE)
  endfunction()
  tsumugi_dpkg_flags(tsumugi_cppflags CPPFLAGS)
  tsumugi_dpkg_flags(tsumugi_cflags CFLAGS)
  tsumugi_dpkg_flags(tsumugi_cxxflags CXXFLAGS)
  tsumugi_dpkg_flags(tsumugi_ldflags LDFLAGS)
  # Normal variables over the cache's: this folder and all below it.
  string(APPEND CMAKE_C_FLAGS " ${tsumugi_cppflags} ${tsumugi_cflags}")
  string(APPEND CMAKE_CXX_FLAGS " ${tsumugi_cppflags} ${tsumugi_cxxflags}")
  foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${tsumugi_ldflags}")
  endforeach()
  message(STATUS "dpkg-buildflags: ${tsumugi_cppflags} ${tsumugi_cxxflags} ${tsumugi_ldflags}")
endif()
