# The Debian package, built by `make deb` with CPack: the five programs
# (stripped, in /usr/games), the help text and the boards' install kits, the
# manual pages, the documentation, the game server's service, the copyright
# file and the changelog under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kerblo)
set(CPACK_PACKAGE_VENDOR "Championship Kerblo")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Championship Kerblo, a card game door for BBS callers")
# The long description, one paragraph in lines of Debian's usual width.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "A card game for one caller of a bulletin board system, run by the board as"
  "a door: the caller plays a shedding game with a 156-card deck against three"
  "computer players, Aunt Bertha, Fast Eddie and Silent Sam, at one of four"
  "levels. Every game is scored, the callers' records are shared by all nodes"
  "of the board, the best players can be viewed as rankings, and the door"
  "writes bulletins of the top players. The door reads DOOR.SYS and DOOR32.SYS"
  "and reaches the caller on a serial line, a pty, its standard input and"
  "output or a telnet socket. fireside, a local launcher, plays the same game"
  "at a terminal without a BBS, kerblo-server serves the door to callers over"
  "telnet and rlogin, one door a caller, with a systemd service,"
  "kerblo-sysop keeps the player file while nodes play, and kerblo-league"
  "joins boards in a league through the binkd mailer they already run.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# Whoever builds the package for a board sets their own name and address with
# -DKERBLO_DEB_MAINTAINER="Name <address>"; it also signs the changelog.
set(KERBLO_DEB_MAINTAINER "Championship Kerblo developers <kerblo@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")
# Build trees configured before the default changed keep the old, undeliverable
# address in their cache; it is no one's own setting, so it takes the new one.
if(KERBLO_DEB_MAINTAINER MATCHES "@localhost>$")
  set_property(CACHE KERBLO_DEB_MAINTAINER PROPERTY VALUE "Championship Kerblo developers <kerblo@example.org>")
  set(KERBLO_DEB_MAINTAINER "Championship Kerblo developers <kerblo@example.org>")
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KERBLO_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link, as dpkg-shlibdeps finds them, and libtelnet,
# which the door loads itself when a caller's line speaks telnet.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libtelnet2")
# Directories the package only shares with the system stay root's, mode 0755.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The copyright file and the changelog every Debian package carries (a native
# package's changelog is changelog.gz), gzipped without name or time so that
# the package is the same from one build to the next.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_BINARY_DIR}/debian/changelog > ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog VERBATIM)
add_custom_target(deb_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${KERBLO_DOC_DIR})

include(CPack)

if(KERBLO_TESTS)
  # The package builds, and holds what dpkg must install with the right fields.
  if(KERBLO_HARDENED)
    set(hardened 1)
  else()
    set(hardened 0)
  endif()
  add_test(NAME DebPackage
           COMMAND ${PROJECT_SOURCE_DIR}/tests/deb_package_test.sh ${PROJECT_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR} ${hardened})
  set_tests_properties(DebPackage PROPERTIES TIMEOUT 300)
endif()
