cmake_policy(SET CMP0057 NEW)
# Writes DIR/files.txt: every file of DIR/game the page puts into the game's
# folder, less those named in LEFT_OUT.
file(GLOB names RELATIVE ${DIR} ${DIR}/game/*)
list(SORT names)
set(out "")
foreach(n ${names})
  get_filename_component(base ${n} NAME)
  if(NOT base IN_LIST LEFT_OUT)
    string(APPEND out "${n}\n")
  endif()
endforeach()
file(WRITE ${DIR}/files.txt "${out}")
