# Sourced by scripts/test-platforms and scripts/release: cross builds for Windows, and a wine of
# our own for each target to run them. Expects $root (the source folder) and $jobs.

cross_headers() {  # the tool's header-only libraries, apart from the host's other headers
  local headers=$root/build/cross-headers/include
  mkdir -p "$headers"
  cp -r /usr/include/CLI /usr/include/nlohmann "$headers/"
  echo "$headers"
}

cross_build() {  # folder toolchain [cmake arguments...]
  local folder=$1 toolchain=$2 headers
  shift 2
  headers=$(cross_headers)
  cmake --no-warn-unused-cli -S "$root" -B "$root/build/$folder" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" -DPRX_STATIC=ON \
    -DCMAKE_BUILD_TYPE=Release -DCLI11_INCLUDE_DIR="$headers" -DNLOHMANN_JSON_INCLUDE_DIR="$headers" "$@" >/dev/null &&
    cmake --build "$root/build/$folder" -j "$jobs" 2>&1 | grep -E 'error|Error' ; return "${PIPESTATUS[0]}"
}

# Whether this machine runs 32-bit x86 programs at all. Wine runs the i686 build only through
# its 32-bit loader, itself such a program, and some kernels are built or started without
# 32-bit support (they log "32-bit emulation disabled" when one is started). A program of two
# instructions, made with the host's own assembler, asks.
runs_32bit_programs() {
  local probe status
  probe=$(mktemp -d) || return 1
  printf '.globl _start\n_start:\n  movl $1, %%eax\n  xorl %%ebx, %%ebx\n  int $0x80\n' >"$probe/exit.s"
  as --32 -o "$probe/exit.o" "$probe/exit.s" 2>/dev/null && ld -m elf_i386 -o "$probe/exit" "$probe/exit.o" 2>/dev/null &&
    "$probe/exit" 2>/dev/null
  status=$?
  rm -rf "$probe"
  return $status
}
why_no_32bit="this machine cannot run 32-bit x86 programs (its kernel has no 32-bit support), so no wine can run the i686 build"

# The wine packages for the targets this machine can run: wine64, and Debian's 32-bit wine
# (wine32:i386, which adds the i386 architecture) where 32-bit programs run.
install_wine() {
  scripts/install-packages wine64 || return 1
  if runs_32bit_programs; then
    scripts/install-packages wine32:i386 || return 1
  fi
}

# Each target runs in a prefix of its own: the x86-64 build in a 64-bit Windows under the
# 64-bit loader, the i686 build in a 32-bit Windows (the game's own) under the 32-bit loader
# that wine32 installs; /usr/bin/wine would pick that one for both.
# Debian's wine has no preloader, whose work is to keep the addresses that Windows programs
# expect free before anything else is mapped. Its loader is linked at a fixed address, and the
# kernel starts the loader's heap at a random place up to 1 GiB above it: now and then over the
# page wine maps at 0x7ffe0000 for every process, and wine then ends with status 1 before the
# program starts (saying why in a message that WINEDEBUG=-all hides). Without address
# randomization the heap starts right after the loader, clear of it. $wine is the command,
# words to be split.
start_wine() {  # win64 | win32; then one wine server kept up, so that programs start quickly
  case $1 in
    win64) wine="setarch -R /usr/lib/wine/wine64" ;;
    win32) wine="setarch -R /usr/lib/wine/wine" ;;
    *) echo "start_wine: no target $1" >&2; return 1 ;;
  esac
  export WINEARCH=$1 WINEPREFIX=$root/build/wineprefix-$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  [ -d "$WINEPREFIX/drive_c" ] || $wine wineboot -i >/dev/null 2>&1 </dev/null
  # A server left by wineboot (or a run before) would keep the kept-up one from starting, then
  # end a few seconds after its last program: a program starting just then fails with
  # "recvmsg: Connection reset by peer". So it goes first; the new server returns once it
  # takes programs.
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
  setsid /usr/lib/wine/wineserver -p >/dev/null 2>&1 </dev/null
  $wine cmd /c exit >/dev/null 2>&1 </dev/null
}

stop_wine() {
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
}
