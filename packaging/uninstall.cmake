# Takes away what `make install PREFIX=...` laid down under PREFIX, as
# `dpkg -r` takes away a package: the programs, their links in bin/ and the
# manual pages. The configuration file stays when it is no longer the
# default, since it then holds the user's settings; the suite directory goes
# once it is empty. Anything else under PREFIX is left as it is: a command in
# bin/ that is not a link into the suite directory is another program's.
#   cmake -DPREFIX=DIR -DBUILD=BUILD_DIR -P packaging/uninstall.cmake
# BUILD is a build directory of these sources (its installed.cmake lists the
# files); DESTDIR is honoured as by `cmake --install`.
if(NOT DEFINED PREFIX OR NOT DEFINED BUILD)
  message(FATAL_ERROR "usage: cmake -DPREFIX=DIR -DBUILD=BUILD_DIR -P uninstall.cmake")
endif()
include(${BUILD}/installed.cmake)
set(root "$ENV{DESTDIR}${PREFIX}")

foreach(path IN LISTS VT_INSTALLED_FILES)
  set(file "${root}/${path}")
  if(NOT IS_SYMLINK "${file}" AND NOT EXISTS "${file}")
    continue()
  endif()
  if(path MATCHES "^bin/")
    set(target "")
    if(IS_SYMLINK "${file}")
      file(READ_SYMLINK "${file}" target)
    endif()
    if(NOT target MATCHES "^\\.\\./${VT_SUITE_DIRECTORY}/")
      message(STATUS "Left: ${file} (not a link into ${VT_SUITE_DIRECTORY})")
      continue()
    endif()
  elseif(IS_DIRECTORY "${file}" AND NOT IS_SYMLINK "${file}")
    message(STATUS "Left: ${file} (a directory)")
    continue()
  endif()
  file(REMOVE "${file}")
  message(STATUS "Removed: ${file}")
endforeach()

set(configuration "${root}/${VT_SUITE_DIRECTORY}/vtools.cfg")
if(IS_SYMLINK "${configuration}" OR IS_DIRECTORY "${configuration}")
  message(STATUS "Left: ${configuration} (not the file the install made)")
elseif(EXISTS "${configuration}")
  file(SHA256 "${configuration}" now)
  file(SHA256 "${VT_DEFAULT_CONFIGURATION}" default)
  if(now STREQUAL default)
    file(REMOVE "${configuration}")
    message(STATUS "Removed: ${configuration}")
  else()
    message(STATUS "Kept: ${configuration} (changed since it was installed; delete it yourself once it is not needed)")
  endif()
endif()

# rmdir removes a directory only when it is empty.
set(suite "${root}/${VT_SUITE_DIRECTORY}")
if(IS_DIRECTORY "${suite}" AND NOT IS_SYMLINK "${suite}")
  execute_process(COMMAND rmdir "${suite}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    message(STATUS "Removed: ${suite}")
  endif()
endif()
