# Installing QUILO the Debian way, and the .deb that CPack makes of the install.
include(GNUInstallDirs)

# Debian keeps man pages gzipped. -n leaves the name and time out of the
# header, so the same page always compresses to the same bytes.
find_program(GZIP gzip REQUIRED)
set(quilo_man_page ${CMAKE_CURRENT_BINARY_DIR}/quilo.1.gz)
add_custom_command(OUTPUT ${quilo_man_page}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/doc/quilo.1 quilo.1
    COMMAND ${GZIP} -n -9 -f quilo.1
    DEPENDS doc/quilo.1
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Compressing the man page quilo(1)"
    VERBATIM)
add_custom_target(man_page ALL DEPENDS ${quilo_man_page})

install(TARGETS quilo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${quilo_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package: `cmake --build build --target package` leaves
# quilo_<version>_<arch>.deb in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quilo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The QUILO developers")
set(CPACK_PACKAGE_CONTACT "QUILO developers <quilo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue of music CDs on a PC-style text screen")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "QUILO keeps one record per album (artist, title, record label and number\n"
    "of discs) and shows them on an 80x25 colour text screen in the manner of\n"
    "a PC program: one menu, and a coloured panel for every question. Records\n"
    "are added on an entry form, listed, found by a piece of the artist or\n"
    "title, sorted, deleted and printed through the system's print spooler.\n"
    "The whole library is read from and written to one file, QUILO200.DAT,\n"
    "in the current directory.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Printing goes through lp; everything else works without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS cups-client)
# Debian ships programs without their debugging symbols.
set(CPACK_STRIP_FILES ON)
include(CPack)
