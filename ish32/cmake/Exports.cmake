# ish32_version_script(TARGET HEADER): the library exports the calls that
# HEADER declares with ISH32_API and nothing else, under the version ISH32_0.
# The linker's script is made from the header, so a new call needs no list.
function(ish32_version_script target header)
  file(STRINGS ${header} declarations REGEX "^ISH32_API ")
  set(names)
  foreach(declaration IN LISTS declarations)
    if(declaration MATCHES "([A-Za-z_][A-Za-z0-9_]*)\\(")
      string(APPEND names "    ${CMAKE_MATCH_1};\n")
    endif()
  endforeach()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/exports.map)
  file(CONFIGURE OUTPUT ${script} CONTENT "ISH32_0 {\n  global:\n${names}  local:\n    *;\n};\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()
