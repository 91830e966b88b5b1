# Windows i686, the game's own 32-bit target.
set(PRX_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# Without this mark a 32-bit program gets 2 GiB of address space even on 64-bit Windows, which
# gives it 4 GiB with it; the installer holds a whole archive in memory, and the game's largest
# exceeds 1 GiB. Both programs are marked.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--large-address-aware")
