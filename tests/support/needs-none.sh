#!/usr/bin/env bash
# needs-none.sh PATTERN PROGRAM...: fails when any PROGRAM loads a shared
# library whose name matches the extended regular expression PATTERN, with
# everything those libraries load in turn, as ldd resolves it.
set -u
pattern=$1
shift
[ $# -gt 0 ] || { echo "FAIL: no program to check"; exit 1; }
status=0
for program in "$@"; do
  libs=$(ldd "$program") || { echo "FAIL: ldd cannot read $program"; status=1; continue; }
  found=$(printf '%s\n' "$libs" | awk '{ print $1 }' | grep -E -- "$pattern")
  if [ -n "$found" ]; then
    # shellcheck disable=SC2086 # unquoted, the libraries found are listed on one line
    echo "FAIL: $(basename "$program") loads" $found
    status=1
  fi
done
exit $status
