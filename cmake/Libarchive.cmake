# libarchive for the Windows programs: LibArchive::LibArchive, the target that Linux gets from
# Debian's libarchive-dev, made of static libraries built from Debian's source packages of the
# very versions this machine has: libarchive (libarchive13) and the compression libraries it
# reads with, zlib (zlib1g), bzip2 (libbz2-1.0), xz-utils (liblzma5) and libzstd (libzstd1). So
# the Windows programs read the archives that Linux reads, with the same code, and a Windows user
# needs nothing installed beside the programs.
#
# The sources are fetched and the libraries built at build time by cmake/libarchive-libraries,
# into QUORVEL_LIBARCHIVE_CACHE/<versions>/<processor>: every Windows build of the tree for one
# processor (the tested one and the release one) shares them, and a build finds them there made.

enable_language(C)

# quorvel_debian_source_version(VARIABLE PACKAGE...): the source version of the first of the
# binary PACKAGEs installed (a library's package is renamed now and then, as for 64-bit time).
function(quorvel_debian_source_version variable)
  foreach(package ${ARGN})
    execute_process(COMMAND dpkg-query -W -f=\${db:Status-Status}\ \${source:Version}\\n
                            ${package}
                    OUTPUT_VARIABLE status ERROR_QUIET)
    if(status MATCHES "^installed ([^\n]+)")
      set(${variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
      # An upgrade of the library reconfigures, and so builds its version.
      file(GLOB dpkg_lists /var/lib/dpkg/info/${package}.list
                           /var/lib/dpkg/info/${package}:*.list)
      set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                   ${dpkg_lists})
      return()
    endif()
  endforeach()
  list(JOIN ARGN " or " packages)
  message(FATAL_ERROR "The Windows build compiles libarchive and its compression libraries from "
                      "Debian's sources of the versions installed here, and ${packages} is not "
                      "installed: apt-get install ${ARGV1}")
endfunction()

quorvel_debian_source_version(QUORVEL_LIBARCHIVE_DEBIAN_VERSION libarchive13 libarchive13t64)
quorvel_debian_source_version(QUORVEL_ZLIB_DEBIAN_VERSION zlib1g)
quorvel_debian_source_version(QUORVEL_BZIP2_DEBIAN_VERSION libbz2-1.0)
quorvel_debian_source_version(QUORVEL_XZ_DEBIAN_VERSION liblzma5)
quorvel_debian_source_version(QUORVEL_ZSTD_DEBIAN_VERSION libzstd1)
set(QUORVEL_LIBARCHIVE_DEBIAN_VERSIONS
    "libarchive ${QUORVEL_LIBARCHIVE_DEBIAN_VERSION}" "zlib ${QUORVEL_ZLIB_DEBIAN_VERSION}"
    "bzip2 ${QUORVEL_BZIP2_DEBIAN_VERSION}" "xz-utils ${QUORVEL_XZ_DEBIAN_VERSION}"
    "libzstd ${QUORVEL_ZSTD_DEBIAN_VERSION}")

set(QUORVEL_LIBARCHIVE_CACHE ${CMAKE_SOURCE_DIR}/build/libarchive CACHE PATH
    "Where Debian's sources of libarchive and its compression libraries are downloaded and \
built, a folder per set of versions with one per processor")
# One folder per set of versions: an upgrade of any of them builds them all again.
list(JOIN QUORVEL_LIBARCHIVE_DEBIAN_VERSIONS "_" versions)
string(REPLACE " " "-" versions "${versions}")
set(libarchive_dir ${QUORVEL_LIBARCHIVE_CACHE}/${versions})
set(libarchive_made ${libarchive_dir}/${CMAKE_SYSTEM_PROCESSOR})
# In the order they link: libarchive first, then what it calls.
set(libarchive_libraries)
foreach(name archive zstd lzma bz2 z)
  list(APPEND libarchive_libraries ${libarchive_made}/lib/lib${name}.a)
endforeach()
# Each library's licence, which ships with the programs (cmake/Licenses.cmake): its title and
# its file.
set(QUORVEL_LIBARCHIVE_LICENSES)
set(libarchive_licence_files)
foreach(library ${QUORVEL_LIBARCHIVE_DEBIAN_VERSIONS})
  string(REGEX REPLACE " .*" "" package "${library}")
  set(licence_file ${libarchive_made}/licenses/${package}.txt)
  list(APPEND libarchive_licence_files ${licence_file})
  list(APPEND QUORVEL_LIBARCHIVE_LICENSES "${library}|${licence_file}")
endforeach()
add_custom_command(
  OUTPUT ${libarchive_libraries} ${libarchive_made}/include/archive.h
         ${libarchive_made}/include/archive_entry.h ${libarchive_licence_files}
  COMMAND ${CMAKE_SOURCE_DIR}/cmake/libarchive-libraries ${libarchive_dir}
          ${CMAKE_SYSTEM_PROCESSOR} ${CMAKE_TOOLCHAIN_FILE} ${QUORVEL_LIBARCHIVE_DEBIAN_VERSION}
          ${QUORVEL_ZLIB_DEBIAN_VERSION} ${QUORVEL_BZIP2_DEBIAN_VERSION}
          ${QUORVEL_XZ_DEBIAN_VERSION} ${QUORVEL_ZSTD_DEBIAN_VERSION}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/libarchive-libraries ${CMAKE_SOURCE_DIR}/cmake/debian-source
          ${CMAKE_SOURCE_DIR}/cmake/bzip2/CMakeLists.txt
  COMMENT "libarchive ${QUORVEL_LIBARCHIVE_DEBIAN_VERSION} and its compression libraries from \
Debian's source packages"
  USES_TERMINAL VERBATIM)
# Built (and their sources fetched) for the programs that link them and for the licences that
# ship with the programs.
add_custom_target(libarchive_libraries DEPENDS ${libarchive_libraries})

add_library(libarchive INTERFACE)
add_dependencies(libarchive libarchive_libraries)
target_include_directories(libarchive INTERFACE ${libarchive_made}/include)
target_link_libraries(libarchive INTERFACE ${libarchive_libraries})
# Linked in, not imported from a DLL.
target_compile_definitions(libarchive INTERFACE LIBARCHIVE_STATIC)
add_library(LibArchive::LibArchive ALIAS libarchive)
