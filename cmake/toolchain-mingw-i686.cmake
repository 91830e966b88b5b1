# Windows i686, the game's own 32-bit target.
set(PRX_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
