# SPDX-License-Identifier: MIT
# What `cmake --install` puts beside the two programs, in the Linux desktop's layout,
# and the Debian package CPack makes of it. Only the programs (their own install()
# lines) and these files are installed: nothing of the tests or benchmarks.

# The desktop entry, icon and metainfo share this name, which software centres and
# desktops use to tie them together. It follows the project's public address.
set(BALDWIN_APP_ID io.github.baldwin_illusion.baldwin)
# Software centres fetch the screenshot from the web; this is the README's picture
# served from the public repository, so it shows the program as it is.
set(BALDWIN_SCREENSHOT_URL "${PROJECT_HOMEPAGE_URL}/raw/main/docs/window.png"
    CACHE STRING "Web address of the screenshot named in the AppStream metainfo")

set(generated ${CMAKE_CURRENT_BINARY_DIR}/resources)
# The menu entry starts the program by the absolute path it is installed at: a desktop
# session's PATH often lacks ~/.local/bin. That path is known only when installing
# (cmake --install --prefix, CPack's /usr), so @BALDWIN_PROGRAM@ is kept for then.
set(BALDWIN_PROGRAM @BALDWIN_PROGRAM@)
configure_file(${PROJECT_SOURCE_DIR}/resources/baldwin.desktop.in
               ${generated}/${BALDWIN_APP_ID}.desktop.in @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/baldwin.metainfo.xml.in
               ${generated}/${BALDWIN_APP_ID}.metainfo.xml @ONLY)

install(CODE "
  set(entry_template [[${generated}/${BALDWIN_APP_ID}.desktop.in]])
  set(entry [[${generated}/${BALDWIN_APP_ID}.desktop]])
  set(bindir [[${CMAKE_INSTALL_BINDIR}]])
  include([[${PROJECT_SOURCE_DIR}/cmake/desktop_entry.cmake]])")
install(FILES ${generated}/${BALDWIN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${generated}/${BALDWIN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 32 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/${size}x${size}/baldwin.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${BALDWIN_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/baldwin.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${BALDWIN_APP_ID}.svg)

# Named in the package's control file, changelog and copyright.
set(BALDWIN_MAINTAINER "baldwin developers <baldwin-illusion@users.noreply.github.com>"
    CACHE STRING "Name and e-mail address of the Debian package's maintainer")
configure_file(${PROJECT_SOURCE_DIR}/resources/copyright.in ${generated}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/changelog.in ${generated}/changelog @ONLY)

# Man pages and the changelog are installed gzipped, as Debian does; -n leaves out the
# time and name, so the same sources give the same bytes.
set(gzipped)
foreach(file IN ITEMS ${PROJECT_SOURCE_DIR}/resources/baldwin.1
                      ${PROJECT_SOURCE_DIR}/resources/baldwin-render.1
                      ${PROJECT_SOURCE_DIR}/resources/baldwin-report.1 ${generated}/changelog)
  cmake_path(GET file FILENAME name)
  add_custom_command(OUTPUT ${generated}/${name}.gz
    COMMAND gzip -9nc ${file} > ${generated}/${name}.gz
    DEPENDS ${file} VERBATIM)
  list(APPEND gzipped ${generated}/${name}.gz)
endforeach()
add_custom_target(baldwin_gzipped_docs ALL DEPENDS ${gzipped})
install(FILES ${generated}/baldwin.1.gz ${generated}/baldwin-render.1.gz ${generated}/baldwin-report.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/copyright ${generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A stripped install (cpack, cmake --install --strip) also drops the compiler's name and
# version that each program keeps in its .comment section, as Debian's packages do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program $<TARGET_FILE_NAME:baldwin> $<TARGET_FILE_NAME:baldwin-render>
                    $<TARGET_FILE_NAME:baldwin-report>)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# cpack -G DEB in the build folder: baldwin_<version>_<arch>.deb.
set(CPACK_PACKAGE_NAME baldwin)
# The version of the programs last built (version/), so that every commit's package
# replaces the one before it. cpack packs the build as it is, and reads that version as
# it starts.
set(cpack_version ${CMAKE_CURRENT_BINARY_DIR}/cpack_version.cmake)
file(CONFIGURE OUTPUT ${cpack_version} CONTENT [[
if(NOT EXISTS "@BALDWIN_VERSION_FILE@")
  message(FATAL_ERROR "baldwin is not built yet: run cmake --build first")
endif()
file(STRINGS "@BALDWIN_VERSION_FILE@" CPACK_PACKAGE_VERSION LIMIT_COUNT 1)
]] @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${cpack_version})
set(CPACK_PACKAGE_VENDOR "baldwin developers")
set(CPACK_PACKAGE_CONTACT "${BALDWIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Debian shows these lines as they are: each under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "\
A desktop program for one experiment in visual psychophysics: the observer
lengthens or shortens a comparison line with the arrow keys, one screen pixel
per press, until it looks as long as a test line with red squares or circles
at its ends.

Started with --log FILE, it appends one CSV row per finished trial to FILE
(observer, times, figure, start and final length, constant error, key
presses), each on the disk before the next trial begins, and on exit prints
the constant error per condition. Without --log it keeps no record.

Also baldwin-render, which draws either figure into a BMP or PNG file, and
baldwin-report, which summarizes records and the web plugin's data as CSV
tables, a curve (PNG and SVG) and an HTML page.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
# Libraries (Qt's X11 plugin comes with libqt6gui6) are found by dpkg-shlibdeps. Not
# found that way, as they are loaded at run time: the font that stands in for the
# window's, and Qt's Japanese translations.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-horai-umefont, qt6-translations-l10n")
# Without a display the program says to run it under xvfb-run.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xvfb)
include(CPack)
