# Lays out an application bundle as a release has it, not yet signed:
#   bin/platterly                 the player
#   bin/ENGINE_DIR/...            its audio engine modules and network helper, where the
#                                 player looks for them when installed
#   install.sh                    installs the bundle and registers it with the desktop
#   share/applications, share/mime/packages, share/icons/hicolor/scalable/{apps,mimetypes}
#                                 what install.sh registers
#
#   cmake -DOUT=Platterly.app -DPLAYER=... "-DHELPERS=a;b;c" -DENGINE_DIR=../lib/platterly
#         -DSOURCE=<project source> -DAPP_ID=... -DNAME=Platterly -P MakeBundle.cmake
#
# The release target uses it, and so do the end-to-end tests for the bundles they install.
foreach(var OUT PLAYER HELPERS ENGINE_DIR SOURCE APP_ID NAME)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "MakeBundle.cmake needs -D${var}=...")
    endif()
endforeach()

file(REMOVE_RECURSE "${OUT}")
set(exec OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(plain OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

file(MAKE_DIRECTORY "${OUT}/bin/${ENGINE_DIR}")
file(COPY_FILE "${PLAYER}" "${OUT}/bin/platterly")
file(CHMOD "${OUT}/bin/platterly" PERMISSIONS ${exec})
foreach(helper ${HELPERS})
    file(COPY "${helper}" DESTINATION "${OUT}/bin/${ENGINE_DIR}" FILE_PERMISSIONS ${exec})
endforeach()

set(PLATTERLY_APP_ID "${APP_ID}")
set(PLATTERLY_BUNDLE "${NAME}.app")
configure_file("${SOURCE}/dist/install.sh.in" "${OUT}/install.sh" @ONLY
               FILE_PERMISSIONS ${exec})
# The entry's command is written by install.sh, for where the bundle is installed.
set(PLATTERLY_EXEC platterly)
configure_file("${SOURCE}/dist/platterly.desktop.in"
               "${OUT}/share/applications/${APP_ID}.desktop" @ONLY FILE_PERMISSIONS ${plain})
configure_file("${SOURCE}/dist/platterly-mime.xml" "${OUT}/share/mime/packages/${APP_ID}.xml"
               COPYONLY FILE_PERMISSIONS ${plain})
configure_file("${SOURCE}/resources/images/platterly.svg"
               "${OUT}/share/icons/hicolor/scalable/apps/${APP_ID}.svg"
               COPYONLY FILE_PERMISSIONS ${plain})
configure_file("${SOURCE}/resources/images/platterly.svg"
               "${OUT}/share/icons/hicolor/scalable/mimetypes/application-x-platterly-album.svg"
               COPYONLY FILE_PERMISSIONS ${plain})
