# Included for `make deb` only (VT_PACKAGE=ON), so that `make install` with a
# prefix of the user's never writes to /etc.
# `make deb`: a Debian package of the installed layout under /usr, with the
# default configuration file marked as one (an upgrade keeps the user's
# changes) and a profile snippet that points VTOOLS at it for users who have
# none of their own.
set(VT_PROFILE_SNIPPET ${CMAKE_BINARY_DIR}/vantorelware.sh)
file(WRITE ${VT_PROFILE_SNIPPET}
"# Vantorelware: the suite's configuration file, unless the user names one.
if [ -z \"\${VTOOLS:-}\" ]; then
  VTOOLS=/usr/lib/vantorelware/vtools.cfg
  export VTOOLS
fi
")
install(FILES ${VT_PROFILE_SNIPPET} DESTINATION /etc/profile.d)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantorelware)
set(CPACK_PACKAGE_VERSION 2.01)
set(CPACK_PACKAGE_CONTACT "Vantorelware developers <developers@vantorelware.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DOS-style file utilities: find, list, delete-but, attributes, replace, run in every directory")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The suite's configuration file stays where the menu shell looks for it, in
# the suite directory, and is a conffile there.
file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles
"/usr/lib/vantorelware/vtools.cfg
/etc/profile.d/vantorelware.sh
")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/conffiles)
include(CPack)
