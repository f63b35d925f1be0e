# Install rules for what ships beside the door, and a Debian package made by CPack:
#   cmake -S . -B build-door -DSPLITJACK_TESTS=OFF
#   cmake --build build-door -j"$(nproc)" --target package
#     ->   build-door/splitjack_<version>_<arch>.deb
# The package's version is the project's, which is the door's own (splitjack --version);
# tools/check-package checks the two agree and that the package carries its copyright file.

include(GNUInstallDirs)

set(SPLITJACK_DATA_DIR ${CMAKE_INSTALL_DATADIR}/splitjack)
set(SPLITJACK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/splitjack)

# The data files the door reads in its game directory (board art, instructions, an
# example configuration). A sysop copies them into the directory the door runs in.
file(GLOB SPLITJACK_DATA_FILES LIST_DIRECTORIES false CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*)
install(FILES ${SPLITJACK_DATA_FILES} DESTINATION ${SPLITJACK_DATA_DIR})

# The manual page, gzipped as Debian wants it when gzip is there, else plain.
find_program(SPLITJACK_GZIP gzip)
set(SPLITJACK_MAN_SOURCE ${CMAKE_SOURCE_DIR}/docs/splitjack.6)
if(SPLITJACK_GZIP)
  set(SPLITJACK_MAN_GZ ${CMAKE_BINARY_DIR}/splitjack.6.gz)
  # -n keeps the name and time stamp out of the archive, so the package is reproducible.
  add_custom_command(
    OUTPUT ${SPLITJACK_MAN_GZ}
    COMMAND ${SPLITJACK_GZIP} -9 -n -c ${SPLITJACK_MAN_SOURCE} > ${SPLITJACK_MAN_GZ}
    DEPENDS ${SPLITJACK_MAN_SOURCE}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(splitjack_manpage ALL DEPENDS ${SPLITJACK_MAN_GZ})
  install(FILES ${SPLITJACK_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
else()
  install(FILES ${SPLITJACK_MAN_SOURCE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endif()

# The Debian changelog every package carries (a native package's own, one entry for
# this version), gzipped like the manual page.
string(TIMESTAMP SPLITJACK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(SPLITJACK_CHANGELOG ${CMAKE_BINARY_DIR}/changelog)
file(WRITE ${SPLITJACK_CHANGELOG}
     "splitjack (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
     "  * Split Jack ${PROJECT_VERSION}.\n\n"
     " -- Split Jack developers <dev@splitjack.example>  ${SPLITJACK_CHANGELOG_DATE}\n")
if(SPLITJACK_GZIP)
  add_custom_command(
    OUTPUT ${SPLITJACK_CHANGELOG}.gz
    COMMAND ${SPLITJACK_GZIP} -9 -n -c ${SPLITJACK_CHANGELOG} > ${SPLITJACK_CHANGELOG}.gz
    DEPENDS ${SPLITJACK_CHANGELOG}
    COMMENT "Compressing the changelog"
    VERBATIM)
  add_custom_target(splitjack_changelog ALL DEPENDS ${SPLITJACK_CHANGELOG}.gz)
  install(FILES ${SPLITJACK_CHANGELOG}.gz DESTINATION ${SPLITJACK_DOC_DIR})
else()
  install(FILES ${SPLITJACK_CHANGELOG} DESTINATION ${SPLITJACK_DOC_DIR})
endif()

# The licence as Debian wants it, in its machine-readable copyright format, made from
# LICENSE: the copyright line and the licence text, each line of the text indented by
# one space and an empty line written as " .".
set(SPLITJACK_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SPLITJACK_LICENSE})
file(READ ${SPLITJACK_LICENSE} SPLITJACK_LICENSE_TEXT)
if(NOT SPLITJACK_LICENSE_TEXT MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE: no \"Copyright (c) ...\" line followed by the licence text")
endif()
set(SPLITJACK_COPYRIGHT_HOLDERS "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" SPLITJACK_LICENSE_BODY)
string(REPLACE "\n\n" "\n.\n" SPLITJACK_LICENSE_BODY "${SPLITJACK_LICENSE_BODY}")
string(REPLACE "\n" "\n " SPLITJACK_LICENSE_BODY "${SPLITJACK_LICENSE_BODY}")
set(SPLITJACK_COPYRIGHT ${CMAKE_BINARY_DIR}/copyright)
file(WRITE ${SPLITJACK_COPYRIGHT}
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: Split Jack\n"
     "Upstream-Contact: Split Jack developers <dev@splitjack.example>\n"
     "\n"
     "Files: *\n"
     "Copyright: ${SPLITJACK_COPYRIGHT_HOLDERS}\n"
     "License: Expat\n"
     "\n"
     "License: Expat\n"
     " ${SPLITJACK_LICENSE_BODY}\n")
install(FILES ${SPLITJACK_COPYRIGHT} DESTINATION ${SPLITJACK_DOC_DIR})

# The sysop's guide and the example set-ups it walks through.
install(FILES ${CMAKE_SOURCE_DIR}/docs/sysops.md DESTINATION ${SPLITJACK_DOC_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/examples/ DESTINATION ${SPLITJACK_DOC_DIR}/examples
        USE_SOURCE_PERMISSIONS)

# The door server as a service (splitjack serve): its systemd units, the service and
# the sockets systemd opens for it (RLogin 513, telnet 23), and its configuration, an
# example that lists no board yet. The configuration is the package's conffile
# /etc/splitjack/serve.conf; an install from the source tree puts it there only when
# there is none, so that a sysop's own is never overwritten.
install(FILES ${CMAKE_SOURCE_DIR}/cmake/systemd/splitjack-serve.service
              ${CMAKE_SOURCE_DIR}/cmake/systemd/splitjack-rlogin.socket
              ${CMAKE_SOURCE_DIR}/cmake/systemd/splitjack-telnet.socket
        DESTINATION lib/systemd/system)
set(SPLITJACK_SERVE_CONF ${CMAKE_SOURCE_DIR}/docs/examples/serve.conf)
install(CODE "
  if(NOT EXISTS \"\$ENV{DESTDIR}/etc/splitjack/serve.conf\")
    file(INSTALL DESTINATION /etc/splitjack TYPE FILE FILES \"${SPLITJACK_SERVE_CONF}\")
  endif()")

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME splitjack)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Split Jack developers <dev@splitjack.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "betting card game door for bulletin-board systems")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Split Jack is a door game for BBS software: two cards are dealt face up and the\n"
    "caller bets part of the pot that the third card falls strictly between them.\n"
    "The door reads the caller from a drop file (DOOR.SYS, DOOR32.SYS, DORINFOx.DEF,\n"
    "PCBOARD.SYS and others), talks to the caller on standard input/output, an\n"
    "inherited socket, a loopback TCP port or a serial line, keeps a scoreboard and\n"
    "a top-ten bulletin, and writes the time left and the sysop's changes back into\n"
    "the drop file whenever the caller leaves before finishing a game.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Split Jack developers <dev@splitjack.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack takes the synopsis line from the summary and indents the long description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")

# The library dependencies come from dpkg-shlibdeps when it is installed (dpkg-dev);
# without it the door's two run-time libraries are named by hand.
find_program(SPLITJACK_DPKG_SHLIBDEPS dpkg-shlibdeps)
# adduser makes the server's user (postinst).
if(SPLITJACK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libc6, libstdc++6, libgcc-s1")
endif()

# The maintainer scripts (the server's user and directories) and the conffile list.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/cmake/debian/postinst
    ${CMAKE_SOURCE_DIR}/cmake/debian/postrm
    ${CMAKE_SOURCE_DIR}/cmake/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
