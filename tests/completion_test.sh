#!/usr/bin/env bash
# The completions that cmake --install lays out offer what `prx --help` and each
# `prx COMMAND --help` list, and nothing else: every command after `prx` and after `prx help`,
# every option after a command, and file names, spaces and all, for arguments and option values.
# bash always; fish where it is installed. Usage: completion_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
prx=$build/tools/prx
source "$(dirname "$0")/docs_text.sh"
install_build "$build"
mkdir "$prefix/work" && cd "$prefix/work"
touch "Levels.PRX" "My Levels.PRX"

expect() {  # description expected got
  if [ "$2" = "$3" ]; then
    passed=$((passed + 1))
  else
    printf 'FAILED: %s\n  expected: %s\n  offered:  %s\n' "$1" "$2" "$3"
    failed=$((failed + 1))
  fi
}
sorted() {  # words... -> one line, sorted, without repeats
  printf '%s\n' "$@" | sed '/^$/d' | LC_ALL=C sort -u | tr '\n' ' '
}

# Asks bash as it asks when Tab is pressed: the words typed so far, the last one being completed.
bash_offers() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _prx; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$prefix/share/bash-completion/completions/prx" "$@"
}
# fish's own answer to the same words (each candidate, a tab, its description).
fish_offers() {
  fish --no-config -c 'source $argv[1]; complete -C $argv[2]' \
    "$prefix/share/fish/vendor_completions.d/prx.fish" "$*" | cut -f1
}

tool_help=$("$prx" --help)
commands=$(help_rows "$tool_help" Subcommands)
shells=(bash)
if command -v fish >/dev/null; then
  shells+=(fish)
else
  echo "skipped: fish is not installed, so only bash's completion is tried"
fi
for shell in "${shells[@]}"; do
  offers=${shell}_offers
  expect "$shell: the commands after prx" "$(sorted $commands help)" "$(sorted $($offers prx ""))"
  expect "$shell: the tool's options after prx -" "$(sorted $(help_option_names "$tool_help"))" \
    "$(sorted $($offers prx -))"
  expect "$shell: the commands after prx help" "$(sorted $commands)" "$(sorted $($offers prx help ""))"
  for command in $commands; do
    expect "$shell: the options of $command" "$(sorted $(help_option_names "$("$prx" "$command" --help)"))" \
      "$(sorted $($offers prx "$command" -))"
  done
  expect "$shell: archives after list" "Levels.PRX|My Levels.PRX|" "$($offers prx list "" | grep PRX | sort | tr '\n' '|')"
  expect "$shell: a folder after -C" "My Levels.PRX|" "$($offers prx extract -C My | tr '\n' '|')"
done
finish
