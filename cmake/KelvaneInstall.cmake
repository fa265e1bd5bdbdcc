# Where an installed Kelvane lives. Every install() rule uses these, so the installed tree keeps
# one shape whatever the prefix:
#   ${KELVANE_INSTALL_BINDIR}       kelvane, KelvaneLauncher
#   ${KELVANE_INSTALL_BUNDLE_DIR}   the bundle: images, kernels, strings, property lists, help
#   ${KELVANE_INSTALL_PLUGIN_DIR}   KelvanePlugin, kelvane-gimp (linked from a user's GIMP folder)
#   ${CMAKE_INSTALL_DATADIR}/applications, /metainfo, /icons/hicolor: the desktop's files
include(GNUInstallDirs)

# The application's identifier on the desktop: desktop entry, icon, metainfo, Wayland app id.
set(KELVANE_APP_ID "org.kelvane.kelvane")
# Its icon in every size, drawn by tools/artwork into the build tree.
set(KELVANE_ICONS_DIR ${CMAKE_BINARY_DIR}/icons)

set(KELVANE_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
set(KELVANE_INSTALL_BUNDLE_DIR ${CMAKE_INSTALL_DATADIR}/kelvane)
set(KELVANE_INSTALL_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/kelvane)

# The bundle as seen from the installed program's folder ("../share/kelvane" for the usual layout).
file(RELATIVE_PATH KELVANE_BUNDLE_FROM_BINDIR
     ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${KELVANE_INSTALL_BUNDLE_DIR})
# And the program's folder as seen from the installed plug-in's.
file(RELATIVE_PATH KELVANE_BINDIR_FROM_PLUGIN_DIR
     ${CMAKE_INSTALL_PREFIX}/${KELVANE_INSTALL_PLUGIN_DIR} ${CMAKE_INSTALL_FULL_BINDIR})
# And the plug-ins' folder as seen from the program's, where Install Plug-ins finds them.
file(RELATIVE_PATH KELVANE_PLUGIN_DIR_FROM_BINDIR
     ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${KELVANE_INSTALL_PLUGIN_DIR})
