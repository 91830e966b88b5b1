#!/usr/bin/env bash
# cmake --install lays out both programs, the manual pages and the completion script, and the
# completion script completes what a person types (manual_test.sh reads the pages). Usage:
# install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

failed=0
for file in bin/prx bin/quillmere-installer share/man/man1/prx.1 share/man/man1/prx-extract.1 \
            share/bash-completion/completions/prx \
            share/doc/quillmere/README.txt share/doc/quillmere/LICENSE; do
  if [ ! -f "$prefix/$file" ]; then
    echo "missing: $file"
    failed=1
  fi
done
"$prefix/bin/prx" --version | grep -qx "prx 1.0.0" || { echo "installed prx does not run"; failed=1; }
grep -q "SUBCOMMAND" "$prefix/share/man/man1/prx.1" || { echo "the manual page lacks the usage"; failed=1; }

# Ask the completion as bash does: the words typed so far, the one being completed.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _prx; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$prefix/share/bash-completion/completions/prx" "$@"
}
expect() {  # expected-output words...
  local expected=$1
  shift
  local got
  got=$(complete_words "$@" | tr '\n' ' ')
  if [ "$got" != "$expected" ]; then
    echo "completing '$*': expected '$expected', got '$got'"
    failed=1
  fi
}
expect "list " prx li
expect "replace remove " prx re
expect "cat " prx help c
expect "--force " prx unpack --f
expect "--id " prx cat --i
[ $failed -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $failed
