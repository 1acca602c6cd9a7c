#!/usr/bin/env bash
# Renders one configured manual page the ways a reader's system does and fails
# on any warning: groff with every warning on, for print and for a terminal,
# mandoc's checker, and man itself at 80 and at 100 columns; at 80 columns no
# word may be longer than the line, and no alternating-font macro may glue
# two words into one.
set -u
page=$1
export LC_ALL=C.UTF-8
status=0

# A rendering passes when it ends with status 0 and says nothing on stderr.
render() {
  local err rc
  err=$("$@" 2>&1 >/dev/null)
  rc=$?
  if [ "$rc" -ne 0 ] || [ -n "$err" ]; then
    printf '%s: "%s" ended with status %d:\n%s\n' "$page" "$*" "$rc" "$err"
    status=1
  fi
}

if grep -n '@[A-Za-z_]*@' "$page"; then
  echo "$page: a placeholder was left unfilled"
  status=1
fi
render groff -t -man -ww -z "$page"
render groff -t -man -ww -z -Tutf8 "$page"
# mandoc tells what it finds on standard output.
render sh -c 'mandoc -T lint -W warning "$1" >&2' mandoc "$page"
render env MANWIDTH=80 man --warnings=w -l "$page"
render env MANWIDTH=100 man --warnings=w -l "$page"

here=$(dirname "$0")
awk -f "$here/man_glued_words.awk" "$page" || status=1

# Counted in characters, not bytes: a table's rules are drawn in UTF-8.
long=$(MANWIDTH=80 man -l "$page" 2>/dev/null |
  tr -s ' \t' '\n\n' | while IFS= read -r word; do
    [ "${#word}" -gt 80 ] && printf '%s\n' "$word"
  done)
if [ -n "$long" ]; then
  printf '%s: words over 80 characters at 80 columns:\n%s\n' "$page" "$long"
  status=1
fi
exit "$status"
