# Fails on a line of an alternating-font macro (.BR, .IR and the like) whose
# arguments meet letter to letter: the macro sets them with no space between,
# so "on success" given as two arguments renders as "onsuccess". Arguments
# with an escape in them are left alone; those are glued on purpose (\xHH).
/^\.(BR|RB|BI|IB|IR|RI)[ \t]/ {
  line = substr($0, 5); n = 0
  while (length(line) > 0) {
    sub(/^[ \t]+/, "", line)
    if (line == "") break
    if (substr(line, 1, 1) == "\"") {
      rest = substr(line, 2); q = index(rest, "\"")
      if (q == 0) { arg = rest; line = "" } else { arg = substr(rest, 1, q - 1); line = substr(rest, q + 1) }
    } else {
      match(line, /^[^ \t]+/); arg = substr(line, 1, RLENGTH); line = substr(line, RLENGTH + 1)
    }
    args[++n] = arg
  }
  for (i = 2; i <= n; i++)
    if (args[i-1] ~ /[A-Za-z0-9]$/ && args[i] ~ /^[A-Za-z0-9]/ && (args[i-1] args[i]) !~ /\\/) {
      printf "%s:%d: %s glues \"%s\" to \"%s\"\n", FILENAME, FNR, substr($0, 1, 3), args[i-1], args[i]
      bad = 1
    }
}
END { exit bad }
