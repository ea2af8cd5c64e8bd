# The installed layout, for `make install PREFIX=...` and the Debian package:
#   PREFIX/lib/vantorelware/   the suite directory: every program and, beside
#                              them, the default vtools.cfg (the package's is
#                              /etc/vantorelware/vtools.cfg instead)
#   PREFIX/bin/                a link to each program
#   PREFIX/share/man/          the manual pages, once they are built
set(VT_SUITE_DESTINATION lib/vantorelware)
set(VT_LINK_DIR ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${VT_LINK_DIR})

# What an install lays down under its prefix, for `make uninstall`
# (uninstall.cmake): BUILD/installed.cmake, written once the whole project
# is configured.
function(vt_installed)
  set_property(GLOBAL APPEND PROPERTY VT_INSTALLED_FILES ${ARGN})
endfunction()
function(vt_write_installed_list)
  get_property(files GLOBAL PROPERTY VT_INSTALLED_FILES)
  file(WRITE ${CMAKE_BINARY_DIR}/installed.cmake
       "set(VT_INSTALLED_FILES \"${files}\")\n"
       "set(VT_SUITE_DIRECTORY \"${VT_SUITE_DESTINATION}\")\n"
       "set(VT_DEFAULT_CONFIGURATION \"${VT_DEFAULT_CONFIGURATION}\")\n")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vt_write_installed_list)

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
  vt_installed(${VT_SUITE_DESTINATION}/${target} bin/${link_name})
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
