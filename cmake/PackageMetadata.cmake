# What Debian's tools and software centres read beside the program: the copyright file, the
# changelog, the manual pages and the AppStream metadata.
#
# The version is project(VERSION). CHANGELOG (Debian's changelog format, one entry per released
# package) gives the package's revision and the dates: its latest entry must be of this version,
# so a new version cannot be packaged without its entry.
#
# share/doc/nosolex/copyright, changelog.Debian.gz
# share/man/man1/nosolexd.1.gz, nosolex-find.1.gz, nosolex-mkdb.1.gz, nosolex-prepare-server.1.gz
# share/metainfo/<NOSOLEX_APPSTREAM_ID>.metainfo.xml

# The component's id is the publishing institution's domain reversed: www.example.org gives
# org.example.nosolex.
string(REGEX REPLACE "^www\\." "" site_domain "${NOSOLEX_INSTITUTION_SITE}")
string(REPLACE "." ";" site_labels "${site_domain}")
list(REVERSE site_labels)
list(JOIN site_labels "." site_reversed)
set(NOSOLEX_APPSTREAM_ID "${site_reversed}.nosolex" CACHE STRING
    "AppStream component id of the program, in reverse-DNS form")
set(NOSOLEX_HOMEPAGE "https://${NOSOLEX_INSTITUTION_SITE}/" CACHE STRING
    "The program's home page, named by the package and the AppStream metadata")
set(NOSOLEX_SCREENSHOT_URL "https://${NOSOLEX_INSTITUTION_SITE}/nosolex/main-window.png" CACHE STRING
    "Where software centres fetch the screenshot of the main window (docs/main-window.png)")

# "Sat, 12 Dec 2026 14:35:16 +0000" as 2026-12-12.
function(nosolex_changelog_date rfc2822 out)
    if(NOT rfc2822 MATCHES "^[A-Za-z]+, ([0-9]+) ([A-Za-z]+) ([0-9]+) ")
        message(FATAL_ERROR "CHANGELOG: not a date: ${rfc2822}")
    endif()
    set(day ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_3})
    list(FIND NOSOLEX_MONTHS ${CMAKE_MATCH_2} month)
    if(month LESS 0)
        message(FATAL_ERROR "CHANGELOG: not a month: ${CMAKE_MATCH_2}")
    endif()
    math(EXPR month "${month} + 1")
    if(month LESS 10)
        set(month 0${month})
    endif()
    if(day LESS 10)
        set(day 0${day})
    endif()
    set(${out} ${year}-${month}-${day} PARENT_SCOPE)
endfunction()
set(NOSOLEX_MONTHS Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)

# The entries, newest first: each heading's version and distribution, each trailer's date.
set(NOSOLEX_CHANGELOG ${CMAKE_SOURCE_DIR}/CHANGELOG)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${NOSOLEX_CHANGELOG})
file(STRINGS ${NOSOLEX_CHANGELOG} changelog_lines REGEX "^(nosolex \\(| -- )")
set(changelog_versions)
set(changelog_dates)
foreach(line IN LISTS changelog_lines)
    if(line MATCHES "^nosolex \\(([^)]+)\\) ([^;]+);")
        list(APPEND changelog_versions ${CMAKE_MATCH_1})
    elseif(line MATCHES "^ -- .+>  (.+)$")
        nosolex_changelog_date("${CMAKE_MATCH_1}" date)
        list(APPEND changelog_dates ${date})
    endif()
endforeach()
list(LENGTH changelog_versions entries)
list(LENGTH changelog_dates dated)
if(entries EQUAL 0 OR NOT entries EQUAL dated)
    message(FATAL_ERROR "CHANGELOG: every entry needs its heading and its trailer line")
endif()
list(GET changelog_versions 0 latest)
if(NOT latest MATCHES "^(.+)-([^-]+)$" OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "CHANGELOG: the latest entry is ${latest}, the project's version is "
                        "${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}-1")
endif()
set(NOSOLEX_PACKAGE_REVISION ${CMAKE_MATCH_2})
list(GET changelog_dates 0 NOSOLEX_RELEASE_DATE)

# One AppStream release per version of the program, dated by its first package.
set(NOSOLEX_APPSTREAM_RELEASES "")
set(listed)
math(EXPR last "${entries} - 1")
foreach(index RANGE ${last} 0 -1)
    list(GET changelog_versions ${index} version)
    list(GET changelog_dates ${index} date)
    string(REGEX REPLACE "-[^-]+$" "" version ${version})
    if(NOT version IN_LIST listed)
        list(APPEND listed ${version})
        set(NOSOLEX_APPSTREAM_RELEASES
            "    <release version=\"${version}\" date=\"${date}\"/>\n${NOSOLEX_APPSTREAM_RELEASES}")
    endif()
endforeach()
string(REGEX REPLACE "\n$" "" NOSOLEX_APPSTREAM_RELEASES "${NOSOLEX_APPSTREAM_RELEASES}")

set(NOSOLEX_METADATA_DIR ${NOSOLEX_PACKAGE_DIR}/metadata)
file(MAKE_DIRECTORY ${NOSOLEX_METADATA_DIR})

# Manual pages and the changelog, compressed as Debian installs them: the greatest compression,
# no name or time stamp in the header, so the same sources give the same files.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(NOSOLEX_MANUALS nosolexd nosolex-find nosolex-mkdb nosolex-prepare-server)
set(compressed)
foreach(page IN LISTS NOSOLEX_MANUALS)
    configure_file(${CMAKE_SOURCE_DIR}/docs/man/${page}.1.in ${NOSOLEX_METADATA_DIR}/${page}.1.in @ONLY)
    list(APPEND compressed ${NOSOLEX_METADATA_DIR}/${page}.1.gz)
    add_custom_command(
        OUTPUT ${NOSOLEX_METADATA_DIR}/${page}.1.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${NOSOLEX_METADATA_DIR}/${page}.1.in ${NOSOLEX_METADATA_DIR}/${page}.1
        COMMAND ${GZIP_PROGRAM} -9 -n -f ${NOSOLEX_METADATA_DIR}/${page}.1
        DEPENDS ${NOSOLEX_METADATA_DIR}/${page}.1.in
        COMMENT "Compressing the manual page ${page}(1)"
        VERBATIM)
    install(FILES ${NOSOLEX_METADATA_DIR}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_command(
    OUTPUT ${NOSOLEX_METADATA_DIR}/changelog.Debian.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${NOSOLEX_CHANGELOG} ${NOSOLEX_METADATA_DIR}/changelog.Debian
    COMMAND ${GZIP_PROGRAM} -9 -n -f ${NOSOLEX_METADATA_DIR}/changelog.Debian
    DEPENDS ${NOSOLEX_CHANGELOG}
    COMMENT "Compressing the changelog"
    VERBATIM)
list(APPEND compressed ${NOSOLEX_METADATA_DIR}/changelog.Debian.gz)
add_custom_target(nosolex_package_metadata ALL DEPENDS ${compressed})
install(FILES ${NOSOLEX_METADATA_DIR}/changelog.Debian.gz ${CMAKE_SOURCE_DIR}/resources/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

configure_file(${CMAKE_SOURCE_DIR}/resources/nosolex.metainfo.xml.in
               ${NOSOLEX_METADATA_DIR}/${NOSOLEX_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${NOSOLEX_METADATA_DIR}/${NOSOLEX_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
