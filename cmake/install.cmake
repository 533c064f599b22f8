# Installing QUILO where Debian puts each file, below the prefix. Nothing
# comes from debian/: the Debian package is made of this install, and puts
# in place what is Debian's own (its copyright file and changelog) itself.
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
# The desktop's menu entry, which opens QUILO in a terminal; what a software
# centre tells of it; and what bash completes on quilo-convert's command line,
# where bash-completion loads it from when the command is first completed.
install(FILES doc/quilo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The metainfo's file is named after the component's id, as AppStream asks.
install(FILES data/invalid.quilo.quilo.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES src/convert/quilo-convert.bash RENAME quilo-convert
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The README's pictures go beside it (not in a doc/ below the package's doc
# folder), and the installed README's links point there.
file(READ README.md quilo_readme)
string(REPLACE "](doc/pictures/" "](pictures/" quilo_readme "${quilo_readme}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/README.md "${quilo_readme}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.md ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES LICENSE RENAME copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES doc/pictures/menu.png doc/pictures/entry-form.png doc/pictures/list.png
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/pictures)
