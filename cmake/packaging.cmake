# The Debian package, built by `make deb` with CPack: the programs (stripped), the help text, the manual pages and the documentation under /usr.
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
  "at a terminal without a BBS, and kerblo-sysop keeps the player file while"
  "nodes play.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(KERBLO_DEB_MAINTAINER "Championship Kerblo developers <kerblo@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KERBLO_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Directories the package only shares with the system stay root's, mode 0755.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)

if(KERBLO_TESTS)
  # The package builds, and holds what dpkg must install with the right fields.
  add_test(NAME DebPackage
           COMMAND ${PROJECT_SOURCE_DIR}/tests/deb_package_test.sh ${PROJECT_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR})
  set_tests_properties(DebPackage PROPERTIES TIMEOUT 120)
endif()
