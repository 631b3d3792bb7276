# Puts a file of the sources into the program byte for byte, as the body of a function that
# returns it: the page's style sheet and script are edited as the files they are, and the build
# makes C++ of them. Run as a script (cmake -P), so that it works wherever CMake runs, for every
# host the programs are built for:
#   cmake -DINPUT=file -DOUTPUT=source.cpp -DHEADER=Class.h -DFUNCTION=Class::Name -P Embed.cmake
# The function is declared in HEADER as returning std::string_view. A byte 0 follows the file's
# bytes, so that an empty file makes an array too; it is not part of what is returned.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "(................................)" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(RELATIVE_PATH name "${CMAKE_CURRENT_LIST_DIR}/.." "${INPUT}")
set(text "// Made by cmake/Embed.cmake from ${name} when the program is built: edit that file.\n")
string(APPEND text "#include \"${HEADER}\"\n\n")
string(APPEND text "std::string_view ${FUNCTION}() {\n")
string(APPEND text "    static const char bytes[] = {\n${bytes}\n0x00};\n")
string(APPEND text "    return std::string_view(bytes, sizeof bytes - 1);\n}\n")
# An unchanged source is not written again, so that what depends on it is not built again.
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${text}" @ONLY)
