# Sourced by the tests that read prx's help as a person reads it: what its groups of rows list.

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
