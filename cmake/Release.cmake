# What a release build adds to the ordinary one, and how every program that ships is installed.

if(QUORVEL_RELEASE)
  # Symbols are made, then moved out of the programs into files of their own (below).
  add_compile_options(-g)
  if(NOT WIN32)
    # The hardening Debian builds its own packages with.
    add_compile_options(-fstack-protector-strong -D_FORTIFY_SOURCE=2)
    add_link_options(-Wl,-z,relro -Wl,-z,now)
  endif()
endif()

if(WIN32)
  # A Windows program is installed as one folder: the programs and the help file side by side.
  set(QUORVEL_PROGRAM_DIR .)
else()
  set(QUORVEL_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
endif()

# Installs a program that ships. In a release build the program is stripped after linking, its
# symbols kept in <program>.debug beside it, which the program names (a GNU debug link) so that
# debuggers find it; the symbol files are installed only as the component "symbols".
function(quorvel_ship_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${QUORVEL_PROGRAM_DIR})
  if(NOT QUORVEL_RELEASE)
    return()
  endif()
  set(program $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${program} ${program}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --remove-section=.comment --remove-section=.note
            --add-gnu-debuglink=${program}.debug ${program}
    VERBATIM)
  install(FILES ${program}.debug DESTINATION . COMPONENT symbols EXCLUDE_FROM_ALL)
endfunction()
