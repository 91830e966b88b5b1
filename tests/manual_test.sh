#!/usr/bin/env bash
# The manual teaches every command and option the tool has, read as a person reads it: installed,
# through man, and in MANUAL.txt, the Windows variant the zips carry. Each command `prx --help`
# lists has a page in both; each option and argument that `prx --help` or `prx COMMAND --help`
# lists is on its page; each page has its exit statuses and an example that can be copied into a
# shell: a Unix one for the man pages, cmd or PowerShell for MANUAL.txt, which speaks of NUL,
# of Windows' statuses and of nothing only Unix has, and whose lines end in CR LF. groff has
# nothing to warn about.
# Usage: manual_test.sh BUILD_DIR
set -euo pipefail
build=$1
prx=$build/tools/prx
source "$(dirname "$0")/docs_text.sh"
for program in man groff; do
  if ! command -v "$program" >/dev/null; then
    echo "skipped: $program is not installed (scripts/build-deps installs it)"
    exit 77
  fi
done
install_build "$build"
export MANWIDTH=80


has_line() {  # text extended-regex
  grep -Eq -- "$2" <<<"$1"
}
lacks_line() {  # text extended-regex
  ! grep -Eq -- "$2" <<<"$1"
}
no_output() {
  [ -z "$("$@" 2>&1)" ]
}
ascii_only() {
  ! LC_ALL=C grep -q '[^ -~]' <<<"$1"
}

# What every page must hold; "prx" for the tool's own page. The variant is unix or windows.
check_page() {  # variant rendered-page command-words...
  local variant=$1 rendered=$2
  shift 2
  local words="$*" help name page=${*// /-}
  local where="$page ($variant)"
  help=$("$prx" "${@:2}" --help)
  for name in $(help_option_names "$help"); do
    check "$where lists the option $name" has_line "$(section "$rendered" OPTIONS)" "^ +(.*, )?$name( |,|$)"
  done
  for name in $(help_rows "$help" Positionals | cut -d' ' -f1); do
    check "$where explains the argument $name" has_line "$(section "$rendered" ARGUMENTS)" "^ +$name(\.\.\.)?( |$)"
  done
  for status in 0 1 2; do
    check "$where tells the exit status $status" has_line "$(section "$rendered" "EXIT STATUS")" "^ +$status( |$)"
  done
  local examples
  examples=$(grep -E "^ +$words " <<<"$(section "$rendered" EXAMPLES)" || true)
  check "$where shows an example of $words" test -n "$examples"
  check "the examples of $where are plain ASCII, as a shell takes them" ascii_only "$examples"
  if [ "$variant" = windows ]; then
    # cmd takes single quotes as part of the word, and its paths use backslashes.
    check "the examples of $where use no single quotes" lacks_line "$examples" "'"
    check "the examples of $where use no forward slashes" lacks_line "$examples" "/"
    check "the examples of $where chain no commands, which Windows PowerShell cannot" lacks_line "$examples" "&&"
  fi
}

commands=$(help_rows "$("$prx" --help)" Subcommands)
check "prx --help lists commands" test -n "$commands"
windows_text=$build/packaging/MANUAL.txt
check "the build made MANUAL.txt" test -f "$windows_text"
[ -f "$windows_text" ] || windows_text=/dev/null
for command in "" $commands; do
  page=prx${command:+-$command}
  if rendered=$(man "$page" 2>/dev/null); then
    check "groff reads $page.1 without a warning" no_output groff -man -ww -z "$prefix/share/man/man1/$page.1"
    check_page unix "$rendered" prx $command
  else
    check "man $page shows a page" false
  fi
  rendered=$(windows_page "$windows_text" "${page^^}")
  check "MANUAL.txt holds ${page^^}(1)" test -n "$rendered"
  [ -z "$rendered" ] || check_page windows "$rendered" prx $command
done
tool_page=$(man prx)
for command in $commands; do
  check "prx(1) lists the command $command" has_line "$(section "$tool_page" COMMANDS)" "^ +$command( |$)"
  check "prx(1) refers to prx-$command(1)" has_line "$(section "$tool_page" "SEE ALSO")" "prx-$command\(1\)"
done
# man finds a command's page from the two words a person types.
check "man prx extract shows the page of extract" has_line "$(man prx extract 2>/dev/null)" "^PRX-EXTRACT\(1\)"

# MANUAL.txt is for cmd and PowerShell: Windows' statuses and null device, nothing of Unix.
text=$(tr -d '\r' <"$windows_text")
check "every line of MANUAL.txt ends in CR LF" test "$(grep -c $'\r$' "$windows_text")" -eq "$(wc -l <"$windows_text")"
check "MANUAL.txt is plain ASCII" ascii_only "$text"
for windows in 'NUL' '%ERRORLEVEL%' '\$LASTEXITCODE' '-1073741510' 'STATUS_CONTROL_C_EXIT'; do
  check "MANUAL.txt speaks of $windows" has_line "$text" "$windows"
done
for unix in '/dev/' 'ulimit' 'man prx' '\| *od ' 'root' '\b130\b' "'\\$"; do
  check "MANUAL.txt does not speak of $unix" lacks_line "$text" "$unix"
done
check "the man pages speak of /dev/null, not NUL" has_line "$(man prx-pack)" "/dev/null"

finish
