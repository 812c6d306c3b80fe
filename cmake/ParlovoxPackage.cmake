# What an install puts where, and the Debian package built from it:
# cmake --build build --target package gives parlovox_<version>_<arch>.deb.
set(PARLOVOX_SCREENSHOT_URL "${PROJECT_HOMEPAGE_URL}/screenshots" CACHE STRING
    "Where the screenshots of data/screenshots are published (the metainfo names them)")

install(TARGETS parlovox parlovox-ctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS RederiVidava RUNTIME DESTINATION ${PARLOVOX_INSTALL_DAEMONDIR})
install(FILES ${PROJECT_SOURCE_DIR}/app/parlovox.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/app/icons/parlovox.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
set(PARLOVOX_METAINFO ${PROJECT_BINARY_DIR}/org.parlovox.Parlovox.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/data/org.parlovox.Parlovox.metainfo.xml.in ${PARLOVOX_METAINFO} @ONLY)
install(FILES ${PARLOVOX_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME parlovox)
set(CPACK_PACKAGE_VENDOR "The Parlovox developers")
set(CPACK_PACKAGE_CONTACT "The Parlovox developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
# Libraries come from dpkg-shlibdeps; these are what the programs start or load by name:
# tray icons (Qt's SVG plug-ins), speech (espeak-ng, paplay, pactl), the wake-word model,
# terminal sessions (tmux), and pkill for left-over daemons.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, tmux, espeak-ng, pulseaudio-utils, pocketsphinx-en-us, procps")
# A terminal for Claude Code sessions, wl-copy and Qt's Wayland plug-in for Wayland
# desktops, the hot-key portal, xdg-open for links.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xterm | x-terminal-emulator, wl-clipboard, qt6-wayland, xdg-desktop-portal, xdg-utils")
# Claude Code comes from npm.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "npm")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "Parlovox is a voice assistant for the Linux desktop that lives in the system tray.
Dictation streams the microphone to the OpenAI Realtime API and puts the text on the
clipboard (an OpenAI API key is needed); the wake word 'hey vorni' is recognised on
this machine with PocketSphinx. Workspaces save and restore window layouts across
monitors. Claude Code sessions are driven by voice through a local daemon: Claude Code
itself does not come from Debian and is installed with npm (@anthropic-ai/claude-code).")
include(CPack)
