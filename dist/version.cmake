# OMV_VERSION: the kit's version, read from the one place it is written (the door's sources).
file(STRINGS ${CMAKE_SOURCE_DIR}/maildoor/core/flavour.h OMV_VERSION_LINE
     REGEX "kDoorVersion = \"[0-9.]+\"")
string(REGEX REPLACE ".*\"([0-9.]+)\".*" "\\1" OMV_VERSION "${OMV_VERSION_LINE}")
if(NOT OMV_VERSION MATCHES "^[0-9.]+$")
  message(FATAL_ERROR "the version was not found in maildoor/core/flavour.h")
endif()
