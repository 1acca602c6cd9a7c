#!/usr/bin/env bash
# Renders one configured manual page the ways a reader's system does and fails
# on any warning: groff with every warning on, for print and for a terminal,
# and man itself at 80 columns.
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
render env MANWIDTH=80 man --warnings=w -l "$page"
exit "$status"
