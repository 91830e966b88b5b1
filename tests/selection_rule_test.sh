#!/usr/bin/env bash
# The rule by which commands select resources is stated once, in
# packaging/manual/selection-rule.txt, and said the same wherever a person reads it: in the
# modder's guide (docs/modder.md), in the help of every command that selects (list and extract,
# which take --name, and those the rule's closing line names), in prx(1) and those commands' pages, and in MANUAL.txt. add's -t
# and -i name the new resource, so its help states none of the rule. No text keeps an older
# statement of it. Usage: selection_rule_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_folder=$(cd "$(dirname "$0")/.." && pwd)
prx=$build/tools/prx
source "$(dirname "$0")/docs_text.sh"
if ! command -v man >/dev/null; then
  echo "skipped: man is not installed (scripts/build-deps installs it)"
  exit 77
fi
install_build "$build"
export MANWIDTH=200

# Text as it reads, whatever its wrapping, spacing and Markdown quotes.
normal() {
  tr -d '`\r' <<<"$1" | tr -s ' \n\t' '   ' | sed 's/^ //; s/ $//'
}
says() {  # text phrase
  [[ "$(normal "$1")" == *"$(normal "$2")"* ]]
}
says_not() {  # text phrase
  ! says "$1" "$2"
}
# The rule's line for an option, as a list shows it: "-t TYPE: Selects ..." or "-t TYPE Selects ...".
states() {  # text term what
  says "$1" "$2 $3" || says "$1" "$2: $3"
}

rule=$source_folder/packaging/manual/selection-rule.txt
terms=() texts=() closing=""
while IFS=$'\t' read -r term text; do
  case $term in
    '#'* | '') ;;
    '*') closing=$text ;;
    *) terms+=("$term") texts+=("$text") ;;
  esac
done <"$rule"
check "the rule has options and a closing line" test "${#terms[@]}" -gt 0 -a -n "$closing"
closing_words=" $(tr -c '[:alnum:]' ' ' <<<"$closing") "

# Every text that states the whole rule.
states_the_rule() {  # where text
  local i
  for i in "${!terms[@]}"; do
    check "$1 states $(cut -d' ' -f1 <<<"${terms[$i]}") as the rule does" states "$2" "${terms[$i]}" "${texts[$i]}"
  done
  check "$1 closes the rule as it does" says "$2" "$closing"
}
old_statements=("first resource of that type and ID" "the first one whose ID" "the first of that type whose ID")
keeps_no_old_statement() {  # where text
  local old
  for old in "${old_statements[@]}"; do
    check "$1 no longer says \"$old\"" says_not "$2" "$old"
  done
}

guide=$(cat "$source_folder/docs/modder.md")
states_the_rule docs/modder.md "$guide"
keeps_no_old_statement docs/modder.md "$guide"

tool_help=$("$prx" --help)
keeps_no_old_statement "prx --help" "$tool_help"
pages=(prx)
for command in $(help_rows "$tool_help" Subcommands); do
  help=$("$prx" "$command" --help)
  keeps_no_old_statement "prx $command --help" "$help"
  options=" $(help_option_names "$help" | tr '\n' ' ')"
  if [[ $options == *" --name "* || $closing_words == *" $command "* ]]; then
    pages+=("prx-$command")
    check "prx $command --help offers --index" test -n "$(help_option_text "$help" --index)"
    for i in "${!terms[@]}"; do
      option=${terms[$i]%% *}
      if [[ $options == *" $option "* ]]; then
        check "prx $command --help says what $option does as the rule does" \
          says "$(help_option_text "$help" "$option")" "${texts[$i]}"
      fi
    done
    if [[ $closing_words == *" $command "* ]]; then
      check "prx $command --help says which resource it works on as the rule does" says "$help" "$closing"
    fi
  else
    for i in "${!texts[@]}"; do
      check "prx $command --help, which selects nothing, does not state the rule for ${terms[$i]%% *}" \
        says_not "$help" "${texts[$i]}"
    done
  fi
done

for page in "${pages[@]}"; do
  rendered=$(man "$page" 2>/dev/null || true)
  states_the_rule "$page(1)" "$(section "$rendered" "SELECTING RESOURCES")"
  keeps_no_old_statement "$page(1)" "$rendered"
  rendered=$(windows_page "$build/packaging/MANUAL.txt" "${page^^}")
  states_the_rule "MANUAL.txt's ${page^^}(1)" "$(section "$rendered" "SELECTING RESOURCES")"
  keeps_no_old_statement "MANUAL.txt's ${page^^}(1)" "$rendered"
done

finish
