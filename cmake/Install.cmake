# Installing the game like any desktop program: the executable in bin/, its package beside it under
# share/harmonyquest/package (the executable finds it from its own location), the desktop entry, the icon in
# the hicolor sizes and the AppStream metainfo where desktops look for them. CPack makes a Debian package of
# the same tree: `cpack --config <build>/CPackConfig.cmake`.
set(HQ_APP_ID com.quillarbor.harmonyquest)
set(HQ_DIST_DIR ${PROJECT_SOURCE_DIR}/dist)

if(TARGET harmonyquest)
  install(TARGETS harmonyquest RUNTIME DESTINATION bin)
  # The directory's contents, as the build made them (images scrambled); the build's key file is outside it.
  install(DIRECTORY ${HQ_PACKAGE_DIR}/ DESTINATION share/harmonyquest/package)
  install(FILES ${HQ_DIST_DIR}/${HQ_APP_ID}.desktop DESTINATION share/applications)
  install(FILES ${HQ_DIST_DIR}/${HQ_APP_ID}.metainfo.xml DESTINATION share/metainfo)
  install(DIRECTORY ${HQ_DIST_DIR}/icons/hicolor DESTINATION share/icons)
endif()

set(CPACK_PACKAGE_NAME harmonyquest)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Harmony Quest developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Music game: perform violin melodies on four lanes of tiles")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Tiles scroll down four lanes, the four strings of a violin: tap the short tiles and hold the long ones, "
  "in order, and each tile sounds its note of the melody through a General MIDI synthesizer while the "
  "accompaniment plays in step.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Harmony Quest developers <harmonyquest@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The libraries come from the executable's own links (dpkg-shlibdeps); the SoundFont and the fonts are read
# at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "timgm6mb-soundfont | fluid-soundfont-gm, fontconfig, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei")
include(CPack)
