# The Debian package: `cpack -G DEB` in the build directory after a build.
set(CPACK_PACKAGE_NAME omvkit)
include(${CMAKE_CURRENT_LIST_DIR}/version.cmake)
set(CPACK_PACKAGE_VERSION ${OMV_VERSION})
set(CPACK_PACKAGE_CONTACT "The omvkit authors <omvkit@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "offline-mail door, packet lister and user editor for Hudson-base BBSes")
set(CPACK_PACKAGE_DESCRIPTION
    "maildoor bundles a caller's new mail from a Hudson message base for an offline
reader, packs and sends it and takes the reply mailbag; scanlet lists FidoNet
mail packets; omusered edits the door's users. Stand-ins of the DOS archivers
and transfer program do the work with zip, arc, jlha and lrzsz.")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The programs the door starts; the shared libraries (ncurses, libtelnet, libc, the C++
# run time) are found by dpkg-shlibdeps with their versions, or named here without it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "lrzsz, zip, arc, jlha-utils")
find_program(OMV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(OMV_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The door opens libtelnet itself when a telnet line needs it, so dpkg-shlibdeps does not see
  # it: libtelnet.so.2 comes with libtelnet2.
  if(OMV_TELNET_SONAME)
    string(REGEX REPLACE "^libtelnet\\.so\\.([0-9]+)$" "libtelnet\\1" telnet_package
                         "${OMV_TELNET_SONAME}")
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${telnet_package}")
  endif()
else()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS
         ", libncursesw6, libtinfo6, libtelnet2, libc6, libstdc++6, libgcc-s1")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
