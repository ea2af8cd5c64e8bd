# Included for the Debian package only (VT_PACKAGE=ON, which debian/rules
# sets), so that `make install` with a prefix of the user's never writes to
# /etc. The package's configuration lives under /etc, as Debian keeps it:
# /etc/vantorelware/vtools.cfg, the default setup, and a profile snippet that
# points VTOOLS at it for users who have none of their own. Everything under
# /etc is a conffile of the package: an upgrade keeps the user's changes,
# `dpkg -r` leaves them, `dpkg -P` removes them.
set(VT_PACKAGE_CONFIGURATION /etc/vantorelware/vtools.cfg)
set(VT_PROFILE_SNIPPET ${CMAKE_BINARY_DIR}/vantorelware.sh)
file(WRITE ${VT_PROFILE_SNIPPET}
"# Vantorelware: the suite's configuration file, unless the user names one.
if [ -z \"\${VTOOLS:-}\" ]; then
  VTOOLS=${VT_PACKAGE_CONFIGURATION}
  export VTOOLS
fi
")
install(FILES ${VT_PROFILE_SNIPPET} DESTINATION /etc/profile.d)
install(FILES ${VT_DEFAULT_CONFIGURATION} DESTINATION /etc/vantorelware)
