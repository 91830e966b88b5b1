#!/usr/bin/env bash
# The manual teaches every command and option the tool has, read as a person reads it: installed,
# through man. Each command `prx --help` lists has a page; each option and argument that
# `prx --help` or `prx COMMAND --help` lists is on its page; each page has its exit statuses and
# an example that can be copied into a shell; groff has nothing to warn about; and MANUAL.txt,
# the text the Windows zips carry, holds every page with CR LF line ends.
# Usage: manual_test.sh BUILD_DIR
set -euo pipefail
build=$1
prx=$build/tools/prx
for program in man groff; do
  if ! command -v "$program" >/dev/null; then
    echo "skipped: $program is not installed (scripts/build-deps installs it)"
    exit 77
  fi
done
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
export MANPATH=$prefix/share/man LC_ALL=C.UTF-8 MANWIDTH=80

passed=0
failed=0
check() {  # description command...
  local description=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $description"
    failed=$((failed + 1))
  fi
}

# The first column of the rows of one group of a help text, such as "Options".
help_rows() {  # help group
  awk -v group="$2:" '$0 == group {inside = 1; next} /^$/ {inside = 0}
                      inside && /^  [^ ]/ {sub(/^  /, ""); sub(/  .*/, ""); print}' <<<"$1"
}
# One section of a rendered page, its heading left out.
section() {  # page heading
  awk -v heading="$2" '/^[A-Z]/ {inside = ($0 == heading); next} inside' <<<"$1"
}
has_line() {  # text extended-regex
  grep -Eq -- "$2" <<<"$1"
}
no_output() {
  [ -z "$("$@" 2>&1)" ]
}
ascii_only() {
  ! LC_ALL=C grep -q '[^ -~]' <<<"$1"
}

# What every page must hold; "prx" for the tool's own page.
check_page() {  # command words...
  local words="$*" help rendered name
  local page=${words// /-}
  help=$("$prx" "${@:2}" --help)
  if ! rendered=$(man "$page" 2>/dev/null); then
    check "man $page shows a page" false
    return
  fi
  check "groff reads $page.1 without a warning" no_output groff -man -ww -z "$prefix/share/man/man1/$page.1"
  for name in $(help_rows "$help" Options | cut -d' ' -f1 | tr ',' ' '); do
    check "$page lists the option $name" has_line "$(section "$rendered" OPTIONS)" "^ +(.*, )?$name( |,|$)"
  done
  for name in $(help_rows "$help" Positionals | cut -d' ' -f1); do
    check "$page explains the argument $name" has_line "$(section "$rendered" ARGUMENTS)" "^ +$name(\.\.\.)?( |$)"
  done
  for status in 0 1 2; do
    check "$page tells the exit status $status" has_line "$(section "$rendered" "EXIT STATUS")" "^ +$status( |$)"
  done
  local examples
  examples=$(grep -E "^ +$words " <<<"$(section "$rendered" EXAMPLES)" || true)
  check "$page shows an example of $words" test -n "$examples"
  check "the examples of $page are plain ASCII, as a shell takes them" ascii_only "$examples"
}

commands=$(help_rows "$("$prx" --help)" Subcommands)
check "prx --help lists commands" test -n "$commands"
check_page prx
tool_page=$(man prx)
for command in $commands; do
  check "prx(1) lists the command $command" has_line "$(section "$tool_page" COMMANDS)" "^ +$command( |$)"
  check "prx(1) refers to prx-$command(1)" has_line "$(section "$tool_page" "SEE ALSO")" "prx-$command\(1\)"
  check_page prx "$command"
done
# man finds a command's page from the two words a person types.
check "man prx extract shows the page of extract" has_line "$(man prx extract 2>/dev/null)" "^PRX-EXTRACT\(1\)"

text=$build/packaging/MANUAL.txt
if [ -f "$text" ]; then
  check "every line of MANUAL.txt ends in CR LF" test "$(grep -c $'\r$' "$text")" -eq "$(wc -l <"$text")"
  check "MANUAL.txt is plain ASCII" ascii_only "$(tr -d '\r' <"$text")"
  for command in "" $commands; do
    page=PRX${command:+-${command^^}}
    check "MANUAL.txt holds $page(1)" grep -q "^$page(1) " "$text"
  done
else
  check "the build made MANUAL.txt" false
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
