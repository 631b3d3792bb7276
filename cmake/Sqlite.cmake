# SQLite for the Windows programs: SQLite::SQLite3, a static library compiled from Debian's source
# package of the very version this machine's libsqlite3 has, so that the Windows half runs the
# same SQLite as Linux and a Windows user needs nothing installed beside the programs.
#
# The source is fetched and made into one file (the amalgamation) at build time by
# cmake/sqlite-amalgamation, into QUORVEL_SQLITE_CACHE/<version>: every Windows build of the
# tree shares it, and a build finds it there made.

enable_language(C)

execute_process(COMMAND dpkg-query -W -f=\${source:Version}\\n libsqlite3-0
                OUTPUT_VARIABLE QUORVEL_SQLITE_DEBIAN_VERSION ERROR_QUIET)
string(REGEX MATCH "^[^\n]+" QUORVEL_SQLITE_DEBIAN_VERSION "${QUORVEL_SQLITE_DEBIAN_VERSION}")
if(NOT QUORVEL_SQLITE_DEBIAN_VERSION)
  message(FATAL_ERROR "The Windows build compiles SQLite from Debian's source of the version "
                      "libsqlite3-0 has here, and libsqlite3-0 is not installed: "
                      "apt-get install libsqlite3-0")
endif()
# An upgrade of the library reconfigures, and so builds its version.
file(GLOB dpkg_lists /var/lib/dpkg/info/libsqlite3-0.list /var/lib/dpkg/info/libsqlite3-0:*.list)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dpkg_lists})

set(QUORVEL_SQLITE_CACHE ${CMAKE_SOURCE_DIR}/build/sqlite CACHE PATH
    "Where Debian's SQLite source is downloaded and made into one file, a folder per version")
set(sqlite_dir ${QUORVEL_SQLITE_CACHE}/${QUORVEL_SQLITE_DEBIAN_VERSION})
set(amalgamation ${sqlite_dir}/amalgamation)
add_custom_command(
  OUTPUT ${amalgamation}/sqlite3.c ${amalgamation}/sqlite3.h
  COMMAND ${CMAKE_SOURCE_DIR}/cmake/sqlite-amalgamation ${QUORVEL_SQLITE_DEBIAN_VERSION}
          ${sqlite_dir}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/sqlite-amalgamation ${CMAKE_SOURCE_DIR}/cmake/debian-source
  COMMENT "SQLite ${QUORVEL_SQLITE_DEBIAN_VERSION} from Debian's source package"
  USES_TERMINAL VERBATIM)

# Made (and its source fetched) only for the programs that link it.
add_library(sqlite3 STATIC EXCLUDE_FROM_ALL ${amalgamation}/sqlite3.c
                                            ${amalgamation}/sqlite3.h)
target_include_directories(sqlite3 PUBLIC ${amalgamation})
target_compile_definitions(sqlite3 PRIVATE
  SQLITE_ENABLE_FTS5
  # Threads may share the library, as with Debian's.
  SQLITE_THREADSAFE=1
  # A string in double quotes is an error, never a silent literal: a mistake in our SQL shows
  # here, though Debian's library would accept it.
  SQLITE_DQS=0
  # The programs load no code from outside themselves.
  SQLITE_OMIT_LOAD_EXTENSION
  # As many parameters in one statement as Debian's library takes, so what runs on Linux runs
  # here.
  SQLITE_MAX_VARIABLE_NUMBER=250000
  # File names go to the system through the wide functions only, as the programs' own do: no
  # ANSI fallbacks for systems before NT, nor the version check that chooses them.
  SQLITE_WIN32_NO_ANSI
  SQLITE_WIN32_GETVERSIONEX=0)
# Foreign keys stay off by default, as in Debian's library: the catalogue asks for them where it
# wants them, and does the same on both hosts.
# SQLite's code is not ours to warn about.
target_compile_options(sqlite3 PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS sqlite3)
