# Writes the licences of the libraries compiled into the Windows programs into one text file:
#     cmake -DOUTPUT=FILE -DPARTS=TITLE|LICENCE|TITLE|LICENCE... -P cmake/licenses-text.cmake
# where each LICENCE is a library's licence text as its source package carries it.
string(REPLACE "|" ";" parts "${PARTS}")
set(text "The Windows programs of Quorvel carry these libraries inside them, each under its own\n\
licence, given in full below. SQLite, also inside them, is in the public domain.\n")
while(parts)
  list(POP_FRONT parts title licence_file)
  file(READ ${licence_file} licence)
  # Blank lines at either end of a licence file would widen the gap around its heading.
  string(REGEX REPLACE "^\n+" "" licence "${licence}")
  string(REGEX REPLACE "\n+$" "" licence "${licence}")
  string(REGEX REPLACE "." "=" rule "${title}")
  string(APPEND text "\n\n${title}\n${rule}\n\n${licence}\n")
endwhile()
file(WRITE ${OUTPUT} "${text}")
