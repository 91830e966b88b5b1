#!/usr/bin/env bash
# The bench's games, at each size asked for, are games the installer installs and archives prx
# verifies, with the same resources at every size and only their lengths scaled; a size the
# maker cannot make is refused with its usage, and nothing is made.
# Usage: make_bench_game_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
maker=$build/bench/make-bench-game
prx=$build/tools/prx
installer=$build/quillmere-installer
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
problem() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

for words in "0" "3001" "12x" "-5" "--gob" "8 --gib --gob"; do
  # shellcheck disable=SC2086  # the words are the arguments, split on purpose
  if "$maker" "$scratch/refused" "$scratch/refused-addon" $words 2>"$scratch/said"; then
    problem "make-bench-game took: $words"
  elif [ $? -ne 2 ] || ! grep -q '^usage: make-bench-game GAME_FOLDER ADD_ON_FOLDER \[MEGABYTES\] \[--gib\]' "$scratch/said"; then
    problem "make-bench-game refused $words without its usage and status 2"
  fi
  [ ! -e "$scratch/refused" ] || problem "make-bench-game made a game for: $words"
  rm -rf "$scratch/refused" "$scratch/refused-addon"
done

for megabytes in 2 8; do
  game=$scratch/$megabytes/game
  "$maker" "$game" "$scratch/$megabytes/addon" "$megabytes" || problem "make-bench-game could not make $megabytes MB"
  total=0
  for archive in BuildWA.PRX BuildWG.PRX Many.PRX; do
    "$prx" verify "$game/Resource/$archive" >/dev/null || problem "$megabytes MB: $archive does not verify"
    "$prx" list "$game/Resource/$archive" | awk '{ print $1, $3, $4 }' >"$scratch/$megabytes-$archive.listed"
    total=$((total + $(stat -c %s "$game/Resource/$archive")))
  done
  eval "total_$megabytes=$total"
  cp "$scratch/$megabytes/addon/Override/"* "$game/Override/"
  (cd "$game" && "$installer" <<<yes >"$scratch/$megabytes.installed" 2>&1) ||
    problem "$megabytes MB: the installer failed: $(tail -1 "$scratch/$megabytes.installed")"
  for output in MallWA.PRX MallWG.PRX Levels.PRX; do
    [ -s "$game/Override/$output" ] || problem "$megabytes MB: the installer made no $output"
  done
done
# Their data grows by the 6 MB asked for, within a tenth: the lengths scale, the headers and
# tables (2.7 MB at every size) do not.
grown=$((total_8 - total_2))
[ "$grown" -ge 5400000 ] && [ "$grown" -le 6600000 ] || problem "from 2 to 8 MB the archives grew by $grown bytes"
# The same resources, by index, type and ID, at both sizes.
for archive in BuildWA.PRX BuildWG.PRX Many.PRX; do
  cmp -s "$scratch/2-$archive.listed" "$scratch/8-$archive.listed" || problem "$archive lists other resources at 8 MB"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "the bench's games: 2 and 8 MB made, verified and installed; 6 sizes refused"
