# utf8proc for the Windows programs: utf8proc::utf8proc, a static library compiled from Debian's
# source package of the very version this machine's libutf8proc2 has, so that a name folds the
# same on both hosts (the catalogue records the folding's version) and a Windows user needs
# nothing installed beside the programs.
#
# The source is fetched and unpacked at build time by cmake/utf8proc-source, into
# QUORVEL_UTF8PROC_CACHE/<version>: every Windows build of the tree shares it.

enable_language(C)

execute_process(COMMAND dpkg-query -W -f=\${source:Version}\\n libutf8proc2
                OUTPUT_VARIABLE QUORVEL_UTF8PROC_DEBIAN_VERSION ERROR_QUIET)
string(REGEX MATCH "^[^\n]+" QUORVEL_UTF8PROC_DEBIAN_VERSION "${QUORVEL_UTF8PROC_DEBIAN_VERSION}")
if(NOT QUORVEL_UTF8PROC_DEBIAN_VERSION)
  message(FATAL_ERROR "The Windows build compiles utf8proc from Debian's source of the version "
                      "libutf8proc2 has here, and libutf8proc2 is not installed: "
                      "apt-get install libutf8proc2")
endif()
# An upgrade of the library reconfigures, and so builds its version.
file(GLOB dpkg_lists /var/lib/dpkg/info/libutf8proc2.list /var/lib/dpkg/info/libutf8proc2:*.list)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dpkg_lists})

set(QUORVEL_UTF8PROC_CACHE ${CMAKE_SOURCE_DIR}/build/utf8proc CACHE PATH
    "Where Debian's utf8proc source is downloaded and unpacked, a folder per version")
set(utf8proc_dir ${QUORVEL_UTF8PROC_CACHE}/${QUORVEL_UTF8PROC_DEBIAN_VERSION})
set(utf8proc_source ${utf8proc_dir}/source)
add_custom_command(
  OUTPUT ${utf8proc_source}/utf8proc.c ${utf8proc_source}/utf8proc.h
         ${utf8proc_source}/utf8proc_data.c ${utf8proc_source}/LICENSE.md
  COMMAND ${CMAKE_SOURCE_DIR}/cmake/utf8proc-source ${QUORVEL_UTF8PROC_DEBIAN_VERSION}
          ${utf8proc_dir}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/utf8proc-source ${CMAKE_SOURCE_DIR}/cmake/debian-source
  COMMENT "utf8proc ${QUORVEL_UTF8PROC_DEBIAN_VERSION} from Debian's source package"
  USES_TERMINAL VERBATIM)

# Made (and its source fetched) only for the programs that link it. utf8proc.c includes
# utf8proc_data.c itself: the data is compiled as part of it, not on its own.
add_library(utf8proc STATIC EXCLUDE_FROM_ALL ${utf8proc_source}/utf8proc.c
                                             ${utf8proc_source}/utf8proc.h)
set_source_files_properties(${utf8proc_source}/utf8proc.c PROPERTIES
                            OBJECT_DEPENDS ${utf8proc_source}/utf8proc_data.c)
target_include_directories(utf8proc PUBLIC ${utf8proc_source})
# Linked in, not imported from a DLL.
target_compile_definitions(utf8proc PUBLIC UTF8PROC_STATIC)
# utf8proc's code is not ours to warn about.
target_compile_options(utf8proc PRIVATE -w)
add_library(utf8proc::utf8proc ALIAS utf8proc)
