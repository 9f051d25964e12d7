# The Debian package: `cmake --build build --target package` writes vrk12_VERSION_ARCH.deb into
# the build folder (scripts/check-deb builds and checks it). Besides the CPack settings this
# makes what the package needs beyond the program: the PNG icons, the gzipped manual pages and
# the copyright and changelog files. All of it is installed by `cmake --install` too.
include(GNUInstallDirs)

set(VRK_DEB_MAINTAINER "The VRK-1.2 desktop companion developers <${VRK_EMAIL_TECH}>")
set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)

# Icons of the menu and the file manager, drawn from the one SVG at every size the icon themes
# look for first; the SVG itself goes in as the scalable one (resources/linux).
find_program(VRK_RSVG_CONVERT rsvg-convert)
set(icon_files)
if(VRK_RSVG_CONVERT)
  set(program_svg ${CMAKE_SOURCE_DIR}/resources/icons/program.svg)
  foreach(size 16 24 32 48 64 128 256)
    set(icon ${packaging_dir}/icons/${size}x${size}/vrk12.png)
    add_custom_command(
      OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_dir}/icons/${size}x${size}
      COMMAND ${VRK_RSVG_CONVERT} --width=${size} --height=${size} --format=png
              --output=${icon} ${program_svg}
      DEPENDS ${program_svg}
      COMMENT "Drawing the ${size}x${size} program icon"
      VERBATIM)
    list(APPEND icon_files ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
else()
  message(WARNING "rsvg-convert (Debian package librsvg2-bin) not found: the package will "
                  "have the scalable icon only")
endif()
add_custom_target(vrk12-icons ALL DEPENDS ${icon_files})

# Manual pages and the changelog: filled in with the version and the release date, then
# compressed as Debian wants them (gzip -9, without the name and time stamp, so that two builds
# of one source give the same bytes).
function(vrk_gzip_file source output)
  get_filename_component(plain ${output} NAME_WLE)
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${folder}/${plain}
    COMMAND gzip -9nf ${folder}/${plain}
    DEPENDS ${source}
    VERBATIM)
endfunction()

string(REPLACE "-" "\\-" VRK_MAN_DATE "${VRK_RELEASE_DATE}")
set(man_pages)
foreach(page vrk12 vrk12-tool)
  configure_file(${CMAKE_SOURCE_DIR}/resources/linux/man/${page}.1.in
                 ${packaging_dir}/man-source/${page}.1 @ONLY)
  vrk_gzip_file(${packaging_dir}/man-source/${page}.1 ${packaging_dir}/man/${page}.1.gz)
  list(APPEND man_pages ${packaging_dir}/man/${page}.1.gz)
endforeach()
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

configure_file(${CMAKE_SOURCE_DIR}/resources/linux/changelog.in
               ${packaging_dir}/doc-source/changelog @ONLY)
vrk_gzip_file(${packaging_dir}/doc-source/changelog ${packaging_dir}/doc/changelog.gz)
add_custom_target(vrk12-man-pages ALL DEPENDS ${man_pages} ${packaging_dir}/doc/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/resources/linux/copyright ${packaging_dir}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vrk12)

# The package itself.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vrk12)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "${VRK_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VRK_DEB_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VRK_WEB}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion program of the VRK-1.2 drop-weight soil tester")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Reads the measurement archive of the VRK-1.2 hand-held drop-weight soil
tester over USB and shows its series and drops in tables and charts: the
peak force and displacement, the dynamic deformation modulus Evd, the
compaction coefficient Ku and the degree of compaction. Keeps projects in
files, imports projects made on a smartphone, prints the archive report, the
measurement log and the Evd and Ku protocols, exports the measuring points
for maps, edits the instrument's name tables and Ku coefficients and captures
its screen. In Russian and English.

The command-line tool vrk12-tool does the same for scripts, without a
display. A udev rule lets the user at the console open the instrument
without root rights.")
# The libraries the programs link are found by dpkg-shlibdeps. Not so what is loaded at run
# time: libusb-0.1 (opened by name when the instrument is reached) and the SVG image and icon
# plugins of Qt (every picture of the program is an SVG), and the SQLite driver of Qt SQL that
# the measurement library opens by name (its default database is a SQLite file). Qt's X11
# platform plugin comes with libqt6gui6, which shlibdeps finds; the Wayland one is recommended,
# and so is the PostgreSQL driver, for a library kept on a team's server.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libusb-0.1-4, libqt6svg6, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The build keeps debugging data (RelWithDebInfo); the package does not.
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
