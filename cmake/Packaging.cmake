# Installation layout and the Debian package.
#
# lib/nosolex/nosolexd, lib/nosolex/nosolex.gdb   the program and its database, side by side
# lib/nosolex/nosolex-print.so                    the printing support, loaded when the user prints
# lib/nosolex/nosolex-find                        the search from a terminal, beside them
# bin/nosolexd -> ../lib/nosolex/nosolexd, bin/nosolex-find -> ../lib/nosolex/nosolex-find,
# bin/nosolex-mkdb
# share/applications/nosolexd.desktop
# share/icons/hicolor/scalable/apps/nosolex.svg
# share/nosolex/titles-ro.tsv, sample-icd10.xml
# share/nosolex/translations/qtbase_ro.qm        Qt's own texts in Romanian (compiled in src/)
# share/doc/nosolex/README.md, copyright, changelog.Debian.gz
# share/man/man1/, share/metainfo/                 manual pages and AppStream metadata
#                                                  (cmake/PackageMetadata.cmake)
#
# The program reads nosolex.gdb from its working directory, then from its own directory, which it
# takes from /proc/self/exe: started through the /usr/bin link it still finds the database in
# /usr/lib/nosolex, whatever directory it is started in. The menu entry sets no working directory,
# so a failed start logs in the directory the desktop starts programs in (the user's home).
#
# The database is part of the build, made by this tree's nosolex-mkdb from the WHO file when
# NOSOLEX_ICD_XML names one that exists, else from the sample classification, and then the package
# says that it holds the sample.

set(NOSOLEX_PROGRAM_DIR lib/nosolex)
set(NOSOLEX_DATA_DIR ${CMAKE_INSTALL_DATADIR}/nosolex)
set(NOSOLEX_TRANSLATIONS_DIR ${NOSOLEX_DATA_DIR}/translations)
set(NOSOLEX_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${NOSOLEX_PACKAGE_DIR})

if(EXISTS "${NOSOLEX_ICD_XML}")
    set(NOSOLEX_PACKAGE_SOURCE "${NOSOLEX_ICD_XML}")
    set(NOSOLEX_PACKAGE_SAMPLE false)
else()
    set(NOSOLEX_PACKAGE_SOURCE ${CMAKE_SOURCE_DIR}/data/sample-icd10.xml)
    set(NOSOLEX_PACKAGE_SAMPLE true)
    message(STATUS "No ICD-10 source at ${NOSOLEX_ICD_XML}: the package will hold the sample classification")
endif()

# The WHO's notes go in with the full classification, when their file is there.
set(NOSOLEX_PACKAGE_NOTES)
if(NOT NOSOLEX_PACKAGE_SAMPLE AND EXISTS "${NOSOLEX_ICD_NOTES}")
    set(NOSOLEX_PACKAGE_NOTES "${NOSOLEX_ICD_NOTES}")
endif()

add_custom_command(
    OUTPUT ${NOSOLEX_PACKAGE_DIR}/nosolex.gdb
    COMMAND ${CMAKE_COMMAND} -DMKDB=$<TARGET_FILE:nosolex-mkdb> -DOVERLAY=${CMAKE_SOURCE_DIR}/data/titles-ro.tsv
            -DSOURCE=${NOSOLEX_PACKAGE_SOURCE} -DOUTPUT=${NOSOLEX_PACKAGE_DIR}/nosolex.gdb
            -DNOTES=${NOSOLEX_PACKAGE_NOTES}
            -P ${CMAKE_SOURCE_DIR}/cmake/BuildDatabase.cmake
    DEPENDS nosolex-mkdb ${NOSOLEX_PACKAGE_SOURCE} ${NOSOLEX_PACKAGE_NOTES} ${CMAKE_SOURCE_DIR}/data/titles-ro.tsv
            ${CMAKE_SOURCE_DIR}/cmake/BuildDatabase.cmake
    COMMENT "Building the packaged database from ${NOSOLEX_PACKAGE_SOURCE}"
    VERBATIM)
add_custom_target(nosolex_package_db ALL DEPENDS ${NOSOLEX_PACKAGE_DIR}/nosolex.gdb)
install(FILES ${NOSOLEX_PACKAGE_DIR}/nosolex.gdb DESTINATION ${NOSOLEX_PROGRAM_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Relative, so that they hold under any prefix and inside a scratch root.
foreach(program nosolexd nosolex-find)
    file(RELATIVE_PATH NOSOLEX_PROGRAM_LINK /prefix/${CMAKE_INSTALL_BINDIR}
         /prefix/${NOSOLEX_PROGRAM_DIR}/${program})
    file(CREATE_LINK ${NOSOLEX_PROGRAM_LINK} ${NOSOLEX_PACKAGE_DIR}/${program} SYMBOLIC)
    install(FILES ${NOSOLEX_PACKAGE_DIR}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/resources/nosolexd.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/nosolex.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/data/titles-ro.tsv ${CMAKE_SOURCE_DIR}/data/sample-icd10.xml
        DESTINATION ${NOSOLEX_DATA_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(${CMAKE_SOURCE_DIR}/cmake/PackageMetadata.cmake)

configure_file(${CMAKE_SOURCE_DIR}/resources/debian/postinst ${NOSOLEX_PACKAGE_DIR}/postinst @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nosolex)
set(CPACK_PACKAGE_VENDOR "${NOSOLEX_INSTITUTION_NAME}")
set(CPACK_PACKAGE_CONTACT "${NOSOLEX_MAINTAINERS_EMAIL}")
set(CPACK_PACKAGE_DESCRIPTION
    "Nosolex browses the WHO International Classification of Diseases, 10th
revision, offline: a tree of chapters and groups, the list of codes and
names, search by code or by name, the details of a disease with a link to
the WHO online volume, and printing of the list. The user interface is in
Romanian.")
if(NOSOLEX_PACKAGE_SAMPLE)
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
        "ICD-10 reference browser with a Romanian user interface (sample data only)")
    string(APPEND CPACK_PACKAGE_DESCRIPTION "
.
This build holds only a small SAMPLE of the classification: it was built
without the WHO ICD-10 XML file. Build the package again with that file
to get the full classification.")
else()
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ICD-10 reference browser with a Romanian user interface")
    string(APPEND CPACK_PACKAGE_DESCRIPTION "
.
The full classification, built from the WHO ICD-10 XML file, is installed
with the program as a read-only Firebird database.")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The revision is the latest entry's of CHANGELOG: it went from 1 to 2 with the layout that puts
# the database beside the program, so that it upgrades the packages that built it into
# /var/lib/nosolex.
set(CPACK_DEBIAN_PACKAGE_RELEASE ${NOSOLEX_PACKAGE_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Nosolex maintainers <${NOSOLEX_MAINTAINERS_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${NOSOLEX_HOMEPAGE}")
# Depends holds the names of the release the package is built on. dpkg-shlibdeps finds the
# libraries the programs link (libqt6core6 or libqt6core6t64, libfbclient2 of the release's
# series). What the program loads at run time no linker sees: the X11 platform plugin, the SVG
# icon engine and image plugin, the embedded engine that the client's configuration names, and the
# fonts the windows are drawn with. For the files, the packages that hold them on the build machine
# are named: libqt6gui6 for the platform plugin, libqt6svg6 (Debian 12) or qt6-svg-plugins (Debian
# 13) for the SVG plugins, firebird3.0-server-core or firebird4.0-server-core for the engine.
function(nosolex_packages_holding variable)
    set(packages)
    foreach(file IN LISTS ARGN)
        nosolex_package_holding(package ${file})
        if(NOT package)
            message(FATAL_ERROR "No installed Debian package holds ${file}, which the program loads")
        endif()
        execute_process(COMMAND dpkg-query --show --showformat=\${Version} ${package} OUTPUT_VARIABLE version)
        # At least the upstream series the build ran against: Qt's plugins and the engine go with it.
        if(version MATCHES "^([0-9]+:)?([0-9]+\\.[0-9]+)")
            set(package "${package} (>= ${CMAKE_MATCH_2})")
        endif()
        list(APPEND packages "${package}")
    endforeach()
    list(REMOVE_DUPLICATES packages)
    set(${variable} ${packages} PARENT_SCOPE)
endfunction()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(NOSOLEX_RUNTIME_FILES ${NOSOLEX_FIREBIRD_ENGINE_LIBRARY})
foreach(plugin platforms/libqxcb.so iconengines/libqsvgicon.so imageformats/libqsvg.so)
    list(APPEND NOSOLEX_RUNTIME_FILES ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/${plugin})
endforeach()
nosolex_packages_holding(NOSOLEX_RUNTIME_PACKAGES ${NOSOLEX_RUNTIME_FILES})
list(JOIN NOSOLEX_RUNTIME_PACKAGES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The client of the series the engine belongs to: Debian 12's package is no use with Debian 13's
# client, whose configuration names another engine.
string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libfbclient2 (>= ${NOSOLEX_FIREBIRD_SERIES}), "
              "libfbclient2 (<< ${NOSOLEX_FIREBIRD_NEXT_SERIES}), fonts-liberation")
message(STATUS "Depends, beside the libraries the programs link: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
# The links of the details and About windows are opened by xdg-open; without it they open nothing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${NOSOLEX_PACKAGE_DIR}/postinst ${CMAKE_SOURCE_DIR}/resources/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
