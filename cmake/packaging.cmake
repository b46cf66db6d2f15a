# Installing on a Linux desktop: the three programs with their man pages, the desktop entry, the
# icon theme files and the AppStream metainfo under the GNU install directories, and the Debian
# package made by CPack (scripts/package.sh).
include(GNUInstallDirs)

foreach(program xdsltm xdsltm-cli xdsltm-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # A stripped install (the package's) also drops the compiler's and linker's version notes,
    # as Debian's own stripping does.
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  endif()
endforeach()
if(TARGET xdsltm)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/com.example.xdsltm.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/com.example.xdsltm.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/res/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME xdsltm)
# The example qualification profiles, found by name after the user's own.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/res/profiles/ DESTINATION ${CMAKE_INSTALL_DATADIR}/xdsltm/profiles
        FILES_MATCHING PATTERN "*.json")
# xdsltm-cli serve as a system service, one instance per tester, and example alert rules for the
# Prometheus server that scrapes it.
if(TARGET xdsltm-cli)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/xdsltm-serve@.service DESTINATION lib/systemd/system)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/prometheus/xdsltm-alerts.yml DESTINATION ${CMAKE_INSTALL_DOCDIR}/prometheus)
endif()

# Each program's man page and the Debian changelog, compressed at build time; gzip -n leaves out
# the name and time, so that the package is the same from one build to the next.
find_program(XDSLTM_GZIP gzip REQUIRED)
set(changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/doc/changelog
  COMMAND ${XDSLTM_GZIP} -9nf ${PROJECT_BINARY_DIR}/doc/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(xdsltm_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(man_pages)
foreach(program xdsltm xdsltm-cli xdsltm-sim)
  if(TARGET ${program})
    set(page ${PROJECT_SOURCE_DIR}/docs/man/${program}.1)
    set(compressed ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
    add_custom_command(
      OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E copy ${page} ${PROJECT_BINARY_DIR}/man/${program}.1
      COMMAND ${XDSLTM_GZIP} -9nf ${PROJECT_BINARY_DIR}/man/${program}.1
      DEPENDS ${page}
      COMMENT "Compressing the man page ${program}.1"
      VERBATIM)
    list(APPEND man_pages ${compressed})
  endif()
endforeach()
add_custom_target(xdsltm_man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME xdsltm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Example Test Equipment Company")
set(CPACK_PACKAGE_CONTACT "xDSL Test Management team <support@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Watch and test ADSL lines with a handheld line tester")
# Wrapped as the package's long description is shown; "." stands for an empty line.
set(CPACK_PACKAGE_DESCRIPTION
    "The desktop companion of a handheld ADSL line tester plugged in over a serial
port or a USB serial adapter. It watches the line live (state, standard, rates,
attenuation, margin, power, ATM error counters, INP, delay and the bits loaded
on each tone), reads and changes the tester's connection settings, uploads the
test records stored in the tester into a record file, browses record files and
prints test reports.
.
Includes xdsltm-cli, which drives the tester from scripts and serves its line
to Prometheus (with a systemd unit and example alert rules), and xdsltm-sim, a
simulated tester on a pseudo-terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.example.com/xdsltm/")
# The libraries come from the binaries; Qt Gui only recommends its platform plugins, and the
# windows and reports ask for the metric-compatible faces of fonts-liberation2.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation2")
include(CPack)
