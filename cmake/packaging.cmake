# Installing QUILO the Debian way, and the .deb that CPack makes of the install.
include(GNUInstallDirs)

# Debian keeps man pages and changelogs gzipped. -n leaves the name and time
# out of the header, so the same text always compresses to the same bytes.
find_program(GZIP gzip REQUIRED)
function(quilo_gzip source target)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${name}
        COMMAND ${GZIP} -n -9 -f ${name}
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        COMMENT "Compressing ${source}"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
endfunction()
quilo_gzip(doc/quilo.1 quilo_man_page)
quilo_gzip(doc/quilo-convert.1 quilo_convert_man_page)
quilo_gzip(doc/changelog quilo_changelog)

install(TARGETS quilo quilo-convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Debian's strip takes the compiler's notes (.comment) out as well.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(program quilo quilo-convert)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quilo.1.gz ${CMAKE_CURRENT_BINARY_DIR}/quilo-convert.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The desktop's menu entry, which opens QUILO in a terminal.
install(FILES doc/quilo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The README's pictures go beside it (not in a doc/ below the package's doc
# folder), and the installed README's links point there.
file(READ README.md quilo_readme)
string(REPLACE "](doc/pictures/" "](pictures/" quilo_readme "${quilo_readme}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/README.md "${quilo_readme}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.md doc/copyright
    ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES doc/pictures/menu.png doc/pictures/entry-form.png doc/pictures/list.png
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/pictures)

# The package: `cmake --build build --target package` leaves
# quilo_<version>_<arch>.deb in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quilo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The QUILO developers")
set(CPACK_PACKAGE_CONTACT "QUILO developers <quilo@quilo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue of music CDs on a PC-style text screen")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "QUILO keeps one record per album (artist, title, record label and number\n"
    "of discs) and shows them on an 80x25 colour text screen in the manner of\n"
    "a PC program: one menu, and a coloured panel for every question. Records\n"
    "are added on an entry form, listed, found by a piece of the artist or\n"
    "title, sorted, deleted and printed through the system's print spooler.\n"
    "The whole library is read from and written to one file, QUILO200.DAT,\n"
    "in the current directory.\n"
    "\n"
    "quilo-convert converts the library file to and from CSV and JSON, and\n"
    "brings in the CSV file of a Discogs collection export.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Printing goes through lp, everything else works without it; libcups,
# loaded when printing, fits the listing to the paper.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client, libcups2")
# Debian ships programs without their debugging symbols.
set(CPACK_STRIP_FILES ON)
include(CPack)
