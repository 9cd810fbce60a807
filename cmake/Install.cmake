# Installing TAV as a program of the Linux desktop, and its Debian package.
#
#   cmake --install <build> --prefix <prefix>    (e.g. ~/.local, or /usr/local as root)
#   cd <build> && cpack -G DEB                   (tav_<version>_<arch>.deb)
#
# The program folder (TAV, libVEDA1.so found through the run path $ORIGIN, the window module
# libTAVwindows.so beside it, the template TAV.V) goes to <prefix>/libexec/tav with a marker that says it is installed, so TAV keeps the
# user's files in the user's data folder; <prefix>/bin/tav is a relative symbolic link to it
# (/proc/self/exe names the program folder, as TAV needs). Beside it: the desktop entry, the
# icons of the hicolor theme, the AppStream metadata and the manual page.
include(GNUInstallDirs)

set(TAV_INSTALL_PROGRAM_DIR "libexec/tav" CACHE STRING
    "Program folder below the install prefix (TAV, libVEDA1.so, TAV.V)")
set(TAV_PACKAGE_MAINTAINER "TAV developers <tav@example.org>" CACHE STRING
    "Maintainer named by the Debian package")
# Who publishes TAV says what it is published as: the licence (an SPDX identifier, with its
# text or a pointer to it for the package's copyright file), the developer and the home page.
# The defaults are placeholders, as the app id's is.
set(TAV_PROJECT_LICENSE "LicenseRef-proprietary" CACHE STRING
    "SPDX identifier of TAV's licence (AppStream project_license, Debian copyright)")
set(TAV_LICENSE_TEXT "All rights reserved by the developers until whoever publishes TAV sets its licence."
    CACHE STRING "Licence text, or where it is found, for the Debian copyright file")
set(TAV_DEVELOPER_NAME "TAV developers" CACHE STRING "Developer named by the AppStream metadata")
set(TAV_HOMEPAGE "https://example.org/tav" CACHE STRING "Home page of TAV")
set(TAV_SCREENSHOT_URL "${TAV_HOMEPAGE}/docs/screenshots" CACHE STRING
    "Where the pictures of docs/screenshots are published (AppStream screenshots)")
set(TAV_ICON_SIZES 16 22 24 32 48 64 128 256 512)

set(tav_packaging_dir ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${tav_packaging_dir})

# ---------------------------------------------------------------- the program folder
install(TARGETS TAV VEDA1 TAVwindows
        RUNTIME DESTINATION ${TAV_INSTALL_PROGRAM_DIR}
        LIBRARY DESTINATION ${TAV_INSTALL_PROGRAM_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/resources/TAV.V DESTINATION ${TAV_INSTALL_PROGRAM_DIR})
# The marker's name is the one TAV looks for (app/core/data_folder.h).
file(WRITE ${tav_packaging_dir}/INSTALLED
     "This is an installed TAV. It keeps TAV.INI and TAV.DAT in the user's data folder\n"
     "($XDG_DATA_HOME/tav, else ~/.local/share/tav), never here.\n")
install(FILES ${tav_packaging_dir}/INSTALLED DESTINATION ${TAV_INSTALL_PROGRAM_DIR})

# The command: a relative link, so the installed tree can be moved as a whole.
file(RELATIVE_PATH tav_link_target /root/${CMAKE_INSTALL_BINDIR}
     /root/${TAV_INSTALL_PROGRAM_DIR}/TAV)
file(CREATE_LINK ${tav_link_target} ${tav_packaging_dir}/tav SYMBOLIC)
install(FILES ${tav_packaging_dir}/tav DESTINATION ${CMAKE_INSTALL_BINDIR})

# ---------------------------------------------------------------- desktop integration
# The desktop entry names the command by its full installed path, so the menu works even
# where <prefix>/bin is not on the session's PATH (a user's ~/.local). The prefix is known
# only when installing (cpack installs with its own), so the entry is written then.
set(TAV_DESKTOP_EXEC "@TAV_DESKTOP_EXEC@")  # stays for the install step to fill
configure_file(${CMAKE_SOURCE_DIR}/resources/linux/tav.desktop.in
               ${tav_packaging_dir}/desktop.in @ONLY)
install(CODE "
  set(TAV_DESKTOP_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tav\")
  configure_file(\"${tav_packaging_dir}/desktop.in\"
                 \"${tav_packaging_dir}/install/${TAV_APP_ID}.desktop\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\"
       TYPE FILE FILES \"${tav_packaging_dir}/install/${TAV_APP_ID}.desktop\")
")

configure_file(${CMAKE_SOURCE_DIR}/resources/linux/tav.metainfo.xml.in
               ${tav_packaging_dir}/${TAV_APP_ID}.metainfo.xml @ONLY)
install(FILES ${tav_packaging_dir}/${TAV_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Icons of every size the theme uses, drawn by the icon tool at build time.
set(tav_icon_files)
foreach(size IN LISTS TAV_ICON_SIZES)
  list(APPEND tav_icon_files ${tav_packaging_dir}/icons/${size}x${size}/apps/${TAV_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${tav_icon_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:tav_make_icons>
          --hicolor ${tav_packaging_dir}/icons ${TAV_APP_ID} ${TAV_ICON_SIZES}
  DEPENDS tav_make_icons
  COMMENT "Drawing the icons of the hicolor theme")
# The manual pages (English, and Japanese for "man -L ja tav" or a Japanese locale), with
# the project's version filled in and compressed as the manual reader and Debian expect them.
find_program(GZIP_PROGRAM gzip REQUIRED)
configure_file(${CMAKE_SOURCE_DIR}/resources/linux/tav.1.in ${tav_packaging_dir}/tav.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/resources/linux/tav.ja.1.in ${tav_packaging_dir}/tav.ja.1
               @ONLY)
add_custom_command(
  OUTPUT ${tav_packaging_dir}/tav.1.gz
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${tav_packaging_dir}/tav.1 > ${tav_packaging_dir}/tav.1.gz
  DEPENDS ${tav_packaging_dir}/tav.1
  COMMENT "Compressing the manual page")
add_custom_command(
  OUTPUT ${tav_packaging_dir}/ja/tav.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tav_packaging_dir}/ja
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${tav_packaging_dir}/tav.ja.1 > ${tav_packaging_dir}/ja/tav.1.gz
  DEPENDS ${tav_packaging_dir}/tav.ja.1
  COMMENT "Compressing the Japanese manual page")
# The package's copyright (machine-readable) and changelog, where Debian looks for them.
configure_file(${CMAKE_SOURCE_DIR}/resources/linux/copyright.in ${tav_packaging_dir}/copyright
               @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/resources/linux/changelog.in ${tav_packaging_dir}/changelog
               @ONLY)
add_custom_command(
  OUTPUT ${tav_packaging_dir}/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${tav_packaging_dir}/changelog > ${tav_packaging_dir}/changelog.gz
  DEPENDS ${tav_packaging_dir}/changelog
  COMMENT "Compressing the changelog")
add_custom_target(tav_desktop_files ALL DEPENDS ${tav_icon_files} ${tav_packaging_dir}/tav.1.gz
                                                ${tav_packaging_dir}/ja/tav.1.gz
                                                ${tav_packaging_dir}/changelog.gz)
install(FILES ${tav_packaging_dir}/copyright ${tav_packaging_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tav)
install(DIRECTORY ${tav_packaging_dir}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${tav_packaging_dir}/tav.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${tav_packaging_dir}/ja/tav.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)

# ---------------------------------------------------------------- the Debian package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tav)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch launcher: starts a program for every file of a group")
set(CPACK_PACKAGE_DESCRIPTION
    "TAV keeps numbered job definitions, the data sets. Running one starts a
named program once for every file that a group of wildcard patterns
yields, each time with a command line made of the data set's texts and
the file, and waits after each launch by asking whether to go on or by
counting seconds. English and Japanese user interface.")
set(CPACK_PACKAGE_CONTACT "${TAV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: the libraries the binaries link (libVEDA1.so is the package's own), found by
# dpkg-shlibdeps; Qt's window system plugin for X11 is in libqt6gui6. Recommended: Qt's own
# translations (the Japanese dialogs), a proportional Japanese font, and the Wayland plugin.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${TAV_PROGRAM_DIR})
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, fonts-noto-cjk | fonts-ipafont-gothic, qt6-wayland")
include(CPack)

# The install, run from the test command: a temporary prefix, the installed program's first
# start with a read-only program folder, and the validators of the desktop files.
if(TAV_BUILD_TESTS)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/install ${CMAKE_BINARY_DIR}/tests/install)
endif()
