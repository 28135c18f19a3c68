# What `cmake --install` puts where, and the Debian package `cpack -G DEB` builds
# from it. A program added to the build is installed by adding it to the list.
include(GNUInstallDirs)

set(KORVEL_INSTALLED_PROGRAMS korvel korvel-report ft736r-sim)

# `cmake --install` builds nothing itself: after a build of only some targets
# (scripts/demo builds korvel and ft736r-sim) it would stop half-way, so the
# programs it installs are built first (nothing to do when they are up to date).
install(CODE "
  set(config)
  if(CMAKE_INSTALL_CONFIG_NAME)
    set(config --config \"\${CMAKE_INSTALL_CONFIG_NAME}\")
  endif()
  execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${CMAKE_BINARY_DIR}\" \${config}
                          --target ${KORVEL_INSTALLED_PROGRAMS} RESULT_VARIABLE built)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR \"korvel: building the programs to install failed\")
  endif()
")
install(TARGETS ${KORVEL_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual pages carry the project's version.
foreach(page korvel.1 korvel-report.1 ft736r-sim.1)
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The user guide keeps its place beside the README, so that the README's links work.
install(DIRECTORY docs/guide/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs/guide FILES_MATCHING PATTERN "*.md")
install(FILES docs/examples/2m.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME korvel)
set(CPACK_PACKAGE_VENDOR "Korvel")
set(CPACK_PACKAGE_CONTACT "Korvel maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "logging frequency scanner for the Yaesu FT-736R")
set(CPACK_PACKAGE_DESCRIPTION
  "Korvel steps a Yaesu FT-736R transceiver through a range or a list of frequencies over its CAT serial line, logs every frequency where the squelch opens with hits, S-meter readings and times, shows the log live on eight text pages, and saves it as text, CSV or control files or prints it. Includes ft736r-sim, a simulated FT-736R on a pseudo-terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
# The run-time libraries as dpkg-shlibdeps finds them; without it, those of Debian 12.
find_program(KORVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KORVEL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.34), libncursesw6 (>= 6), libtinfo6 (>= 6), libmicrohttpd12 (>= 0.9.75)")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-bsd | lpr, man-db")
include(CPack)
