# licenses.txt, installed beside the Windows programs: the licence of each library compiled into
# them, from the very sources they are built from (cmake/Utf8proc.cmake, cmake/Libarchive.cmake;
# SQLite is in the public domain).

set(licenses ${CMAKE_BINARY_DIR}/licenses.txt)
set(parts "utf8proc ${QUORVEL_UTF8PROC_DEBIAN_VERSION}|${utf8proc_source}/LICENSE.md"
          ${QUORVEL_LIBARCHIVE_LICENSES})
set(licence_files)
foreach(part ${parts})
  string(REGEX REPLACE "^.*\\|" "" licence_file "${part}")
  list(APPEND licence_files ${licence_file})
endforeach()
list(JOIN parts "|" parts)
add_custom_command(
  OUTPUT ${licenses}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${licenses} -DPARTS=${parts}
          -P ${CMAKE_CURRENT_LIST_DIR}/licenses-text.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/licenses-text.cmake ${licence_files}
  COMMENT "The licences of the libraries in the programs"
  VERBATIM)
add_custom_target(licenses ALL DEPENDS ${licenses})
install(FILES ${licenses} DESTINATION ${QUORVEL_PROGRAM_DIR})
