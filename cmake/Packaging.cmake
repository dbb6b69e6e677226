# Installation layout and the Debian package.
#
# bin/nosolexd, bin/nosolex-mkdb         (their own install rules)
# share/applications/nosolexd.desktop    starts the program in /var/lib/nosolex
# share/icons/hicolor/scalable/apps/nosolex.svg
# share/nosolex/titles-ro.tsv, sample-icd10.xml
# share/doc/nosolex/README.md
#
# The program reads nosolex.gdb from its working directory, then from its own directory. A package
# cannot sensibly put a database into /usr/bin, so the desktop entry's Path= is /var/lib/nosolex
# and the package's postinst builds the database there from the sample classification when none
# exists; README.md says how to rebuild it from the full WHO file.

set(NOSOLEX_DATA_DIR ${CMAKE_INSTALL_DATADIR}/nosolex)

install(FILES ${CMAKE_SOURCE_DIR}/resources/nosolexd.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/nosolex.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/data/titles-ro.tsv ${CMAKE_SOURCE_DIR}/data/sample-icd10.xml
        DESTINATION ${NOSOLEX_DATA_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nosolex)
set(CPACK_PACKAGE_VENDOR "${NOSOLEX_INSTITUTION_NAME}")
set(CPACK_PACKAGE_CONTACT "${NOSOLEX_MAINTAINERS_EMAIL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ICD-10 reference browser with a Romanian user interface")
set(CPACK_PACKAGE_DESCRIPTION
    "Nosolex browses the WHO International Classification of Diseases, 10th
revision, offline: a tree of chapters and groups, the list of codes and
names, search by code or by name, the details of a disease with a link to
the WHO online volume, and printing of the list. The user interface is in
Romanian. The classification is read from a Firebird database built by
nosolex-mkdb into /var/lib/nosolex.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Nosolex maintainers <${NOSOLEX_MAINTAINERS_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://${NOSOLEX_INSTITUTION_SITE}")
# Listed rather than computed by dpkg-shlibdeps: the plugins the program loads at run time (the
# xcb platform, the SVG icon engine, Firebird's embedded engine) are no link-time dependencies.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6printsupport6 (>= 6.4), \
libqt6network6 (>= 6.4), libqt6svg6 (>= 6.4), qt6-qpa-plugins (>= 6.4), libfbclient2 (>= 3.0), \
firebird3.0-server-core (>= 3.0), fonts-liberation, libc6, libstdc++6")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/resources/debian/postinst ${CMAKE_SOURCE_DIR}/resources/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
