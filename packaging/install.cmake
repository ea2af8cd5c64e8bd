# The installed layout, for `make install PREFIX=...` and the Debian package:
#   PREFIX/lib/vantorelware/   the suite directory: every program and, beside
#                              them, the default vtools.cfg (the package's is
#                              /etc/vantorelware/vtools.cfg instead)
#   PREFIX/bin/                a link to each program
#   PREFIX/share/man/          the manual pages, once they are built
set(VT_SUITE_DESTINATION lib/vantorelware)
set(VT_LINK_DIR ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${VT_LINK_DIR})

# Installs a program into the suite directory and links it from bin/. A
# program's name in bin/ may differ from its file name: `setup` is too
# general a command name for a shared bin directory.
function(vt_install_program target)
  set(link_name ${target})
  if(ARGC GREATER 1)
    set(link_name ${ARGV1})
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${VT_SUITE_DESTINATION})
  file(CREATE_LINK ../${VT_SUITE_DESTINATION}/${target} ${VT_LINK_DIR}/${link_name} SYMBOLIC)
  install(FILES ${VT_LINK_DIR}/${link_name} DESTINATION bin)
endfunction()

# The default configuration: colours on. An existing file is the user's and
# stays as it is. The Debian package puts it under /etc instead, where dpkg
# keeps the user's changes (deb.cmake).
set(VT_DEFAULT_CONFIGURATION ${CMAKE_BINARY_DIR}/vtools.cfg)
file(WRITE ${VT_DEFAULT_CONFIGURATION} "MONO=NO\r\n")
if(NOT VT_PACKAGE)
  install(CODE "
    set(target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VT_SUITE_DESTINATION}/vtools.cfg\")
    if(EXISTS \"\${target}\")
      message(STATUS \"Kept: \${target}\")
    else()
      file(INSTALL \"${VT_DEFAULT_CONFIGURATION}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${VT_SUITE_DESTINATION}\")
    endif()")
endif()
