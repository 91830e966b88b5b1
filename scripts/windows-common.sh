# Sourced by scripts/test-platforms and scripts/release: cross builds for Windows and a wine of
# our own to run them. Expects $root (the source folder) and $jobs.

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

wine=/usr/lib/wine/wine64

start_wine() {  # a prefix of our own, and one wine server kept up: programs then start quickly
  export WINEPREFIX=$root/build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  [ -d "$WINEPREFIX/drive_c" ] || "$wine" wineboot -i >/dev/null 2>&1 </dev/null
  (setsid /usr/lib/wine/wineserver -p >/dev/null 2>&1 </dev/null &)
  "$wine" cmd /c exit >/dev/null 2>&1 </dev/null
}

stop_wine() {
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
}
