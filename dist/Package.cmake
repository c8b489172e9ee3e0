# The Debian package (`make deb`: cpack -G DEB in the build folder): what `cmake --install`
# installs, under /usr, stripped, with its dependencies computed from the binaries by
# dpkg-shlibdeps, the copyright file (dist/copyright) and a changelog made from the project's
# version and date.
# Included at the end of the top-level CMakeLists.txt, after every install rule.

set(PLATTERLY_MAINTAINER "The Platterly developers <developers@platterly.org>")

# The changelog of a native package: one entry for this version, on its release day.
execute_process(COMMAND date -u -R -d "${PLATTERLY_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE release_day OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(package_docs ${CMAKE_BINARY_DIR}/package-docs)
file(WRITE ${package_docs}/changelog
"platterly (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${PLATTERLY_MAINTAINER}  ${release_day}
")
# Compressed as Debian wants it: the most, without a name or a time in the header.
execute_process(COMMAND gzip -9nf ${package_docs}/changelog COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_SOURCE_DIR}/dist/copyright ${package_docs}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/platterly)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME platterly)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PLATTERLY_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://platterly.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the binaries do not name: Qt's platform plugins (X11 here, Wayland recommended), a
# sound server that speaks PulseAudio's protocol, libuchardet (loaded by its soname when a
# lyrics file or CUE sheet is in a legacy encoding) and a font for CJK lyrics.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libuchardet0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire-pulse | pulseaudio, qt6-wayland, fonts-wqy-microhei")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "album player that plays one album at a time")
# CPack puts the summary first.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Platterly plays one album at a time and is ready to play within a second of
its launch. Audio files or folders dropped on its window, or opened with it
from the file manager, become the album's tracks, tagged from the files, with
the first embedded artwork as the cover.
.
Tracks follow each other without a gap, at the loudness their ReplayGain tags
ask for. Albums are saved as album documents and come back at the place where
they stopped. Media keys and the desktop's media controls (MPRIS) drive it.")
include(CPack)
