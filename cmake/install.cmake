# Installing the game: the two programs in bin, their pictures and the
# delivered high-score table in share/vomba (the programs find that folder
# from their own, so the two keep their places under the prefix), and the
# desktop files. A distribution's games go elsewhere, Debian's in games and
# share/games/vomba: set VOMBA_INSTALL_BINDIR and VOMBA_INSTALL_DATADIR.
# The pictures come from the art target's run folder: build the `icon`
# target (it builds `art` first, the delivered table and the screenshots)
# before `cmake --install`; `make install` does both.
set(VOMBA_INSTALL_BINDIR bin CACHE STRING "Where the programs go, under the prefix")
set(VOMBA_INSTALL_DATADIR share/vomba CACHE STRING "Where the pictures and the delivered table go, under the prefix")
# The application's name in the desktop's menus and software stores.
set(VOMBA_APP_ID arpa.home.vomba)
# The project's page and its screenshots, for the metainfo: by default
# under the id's own name, which no one else can own either; a publisher
# sets them to where the page and the shipped screenshots are.
set(VOMBA_HOMEPAGE_URL https://vomba.home.arpa/ CACHE STRING "The project's page, for the metainfo")
set(VOMBA_SCREENSHOT_URL ${VOMBA_HOMEPAGE_URL}screenshots/ CACHE STRING
  "Where the screenshots the metainfo names are published (ending in /)")
file(RELATIVE_PATH VOMBA_DATA_FROM_BIN /prefix/${VOMBA_INSTALL_BINDIR} /prefix/${VOMBA_INSTALL_DATADIR})
target_compile_definitions(vomba_services PRIVATE VOMBA_DATA_FROM_BIN="${VOMBA_DATA_FROM_BIN}")
# What --version says.
target_compile_definitions(vomba PRIVATE VOMBA_VERSION="${PROJECT_VERSION}")
target_compile_definitions(vomba-headless PRIVATE VOMBA_VERSION="${PROJECT_VERSION}")

# The table new players start from: a fresh one from the art generator,
# not the run folder's, which `make run` may have played on.
if(TARGET vomba-taide)
  set(VOMBA_TABLE_FILE ${CMAKE_BINARY_DIR}/delivered/VMB.DAT)
  add_custom_command(OUTPUT ${VOMBA_TABLE_FILE}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${VOMBA_TABLE_FILE}
    COMMAND vomba-taide --ennatykset ${CMAKE_BINARY_DIR}/delivered
    DEPENDS vomba-taide
    COMMENT "Writing the delivered high-score table"
    VERBATIM)
else()
  set(VOMBA_TABLE_FILE ${VOMBA_RUN_DIR}/VMB.DAT)
endif()

set(VOMBA_PICTURES
  VOMBAKIRJA.PCX VVALIKKO.PCX VKONT.PCX VOPTIO.PCX VAPUA.PCX VINFO.PCX
  PALIKAT1.PCX PALIKAT2.PCX PALIKAT3.PCX PALIKAT4.PCX PALIKAT5.PCX
  PALIKAT6.PCX PALIKAT7.PCX PALIKAT8.PCX PALIKAT9.PCX PALIKAT10.PCX
  KNIMET.PCX VLAUTA.PCX VPALLO.PCX VTAUSTA.PCX VNIMI.PCX VTULOS.PCX)
list(TRANSFORM VOMBA_PICTURES PREPEND ${VOMBA_RUN_DIR}/ OUTPUT_VARIABLE VOMBA_PICTURE_FILES)

# The icon: bricks, ball and paddle cut from the pictures by the game's own
# loader, in the sizes of the hicolor theme.
set(VOMBA_ICON_SIZES 32 64 128 256)
set(VOMBA_ICON_FILES)
foreach(size ${VOMBA_ICON_SIZES})
  set(out ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${VOMBA_APP_ID}.png)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND vomba-icon ${VOMBA_RUN_DIR} ${out} ${size}
    DEPENDS vomba-icon ${VOMBA_RUN_DIR}/VOMBAKIRJA.PCX ${VOMBA_RUN_DIR}/PALIKAT1.PCX
            ${VOMBA_RUN_DIR}/PALIKAT2.PCX ${VOMBA_RUN_DIR}/VPALLO.PCX ${VOMBA_RUN_DIR}/VLAUTA.PCX
    COMMENT "Drawing the ${size}x${size} icon"
    VERBATIM)
  list(APPEND VOMBA_ICON_FILES ${out})
  install(FILES ${out} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(icon DEPENDS ${VOMBA_ICON_FILES} ${VOMBA_TABLE_FILE})
add_dependencies(icon art)
if(TARGET screenshots)
  add_dependencies(icon screenshots)
endif()

install(TARGETS vomba vomba-headless RUNTIME DESTINATION ${VOMBA_INSTALL_BINDIR})
install(FILES ${VOMBA_PICTURE_FILES} DESTINATION ${VOMBA_INSTALL_DATADIR})
install(FILES ${VOMBA_SCREENSHOT_FILES} DESTINATION ${VOMBA_INSTALL_DATADIR}/screenshots)
# The table only where there is none: with a one-user install the installed
# folder is the player's own, and a reinstall must not wipe the scores.
# The game matches names without regard to case, so any case of the name
# counts, and so does a link. (file(INSTALL) adds DESTDIR itself.)
install(CODE "
  set(vomba_share \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VOMBA_INSTALL_DATADIR}\")
  file(GLOB vomba_entries LIST_DIRECTORIES true \"\${vomba_share}/*\")
  set(vomba_table)
  foreach(vomba_entry IN LISTS vomba_entries)
    get_filename_component(vomba_name \"\${vomba_entry}\" NAME)
    string(TOUPPER \"\${vomba_name}\" vomba_name)
    if(vomba_name STREQUAL \"VMB.DAT\")
      set(vomba_table \"\${vomba_entry}\")
    endif()
  endforeach()
  if(vomba_table)
    message(STATUS \"Kept: \${vomba_table} (a table that is there is the player's)\")
  else()
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${VOMBA_INSTALL_DATADIR}\" TYPE FILE RENAME VMB.DAT FILES \"${VOMBA_TABLE_FILE}\")
  endif()")
install(FILES dist/${VOMBA_APP_ID}.desktop DESTINATION share/applications)
configure_file(dist/${VOMBA_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/${VOMBA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${VOMBA_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES dist/vomba.6 dist/vomba-headless.6 DESTINATION share/man/man6)
