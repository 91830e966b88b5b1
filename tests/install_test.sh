#!/usr/bin/env bash
# cmake --install --strip lays out both programs, stripped, the manual pages, the completions
# (completion_test.sh tries them, manual_test.sh reads the pages) and the read-me for Linux, not
# the players' one for Windows. Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
source=$(dirname "$0")/..
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" --strip >/dev/null

failed=0
problem() {
  echo "$1"
  failed=1
}
for file in bin/prx bin/quillmere-installer share/man/man1/prx.1 share/man/man1/prx-extract.1 \
            share/man/man1/quillmere-installer.1 \
            share/bash-completion/completions/prx share/fish/vendor_completions.d/prx.fish \
            share/doc/quillmere/README.txt share/doc/quillmere/LICENSE; do
  [ -f "$prefix/$file" ] || problem "missing: $file"
done
"$prefix/bin/prx" --version | grep -qx "prx 1.0.0" || problem "installed prx does not run"
grep -q "SUBCOMMAND" "$prefix/share/man/man1/prx.1" || problem "the manual page lacks the usage"
grep -q "GAME_FOLDER" "$prefix/share/man/man1/quillmere-installer.1" || problem "the installer's page lacks its usage"
cmp -s "$prefix/share/doc/quillmere/README.txt" "$source/packaging/linux/README.txt" ||
  problem "the installed README.txt is not the read-me for Linux"
for program in prx quillmere-installer; do
  sections=$(readelf -S -W "$prefix/bin/$program")
  if grep -qE '\.symtab|\.debug_' <<<"$sections"; then
    problem "bin/$program is not stripped: $(grep -oE '\.symtab|\.debug_[a-z]+' <<<"$sections" | tr '\n' ' ')"
  fi
done
[ $failed -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $failed
