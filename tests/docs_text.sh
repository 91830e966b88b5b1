# Sourced by the tests that read prx's help and manual as a person reads them.

# The build installed into a temporary folder, $prefix, removed when the test ends; man reads
# its pages.
install_build() {  # build-folder
  prefix=$(mktemp -d)
  trap 'rm -rf "$prefix"' EXIT
  cmake --install "$1" --prefix "$prefix" >/dev/null
  export MANPATH=$prefix/share/man LC_ALL=C.UTF-8
}

# Each check runs a command and counts; `finish` prints the counts and fails when a check did.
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
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# The first column of the rows of one group of a help text, such as "Options".
help_rows() {  # help group
  awk -v group="$2:" '$0 == group {inside = 1; next} /^$/ {inside = 0}
                      inside && /^  [^ ]/ {sub(/^  /, ""); sub(/  .*/, ""); print}' <<<"$1"
}

# Every name of every option of a help text, one a line: "-t" and "--type" for "-t,--type TEXT".
help_option_names() {  # help
  help_rows "$1" Options | cut -d' ' -f1 | tr ',' '\n'
}

# What a help text says of one option, its lines joined: "Type code, ..." for "-t".
help_option_text() {  # help name
  awk -v name="$2" '
    /^Options:$/ {inside = 1; next}
    /^$/ {inside = 0; found = 0}
    inside && /^  [^ ]/ {
      found = 0
      split(substr($0, 3), columns, /  +/)
      split(columns[1], words, " ")
      count = split(words[1], names, ",")
      for (i = 1; i <= count; i++) if (names[i] == name) found = 1
      if (found) {text = columns[2]; for (i = 3; i in columns; i++) text = text " " columns[i]}
      next
    }
    inside && found && /^   / {sub(/^ +/, ""); text = text " " $0}
    END {print text}' <<<"$1"
}

# One section of a rendered page, its heading left out.
section() {  # page heading
  awk -v heading="$2" '/^[A-Z]/ {inside = ($0 == heading); next} inside' <<<"$1"
}

# One page of a MANUAL.txt, from its heading line to its footer line, without CRs.
windows_page() {  # MANUAL.txt PAGE, such as PRX-EXTRACT
  tr -d '\r' <"$1" | awk -v page="$2(1)" '
    index($0, page " ") == 1 {inside = 1; next}
    inside && substr($0, length($0) - length(page) + 1) == page {inside = 0}
    inside'
}
