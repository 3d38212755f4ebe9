#!/bin/sh
# A table whose runs left rows without pairs names each such row and exits 1: here only the
# movement rows run, so every frame row measured nothing.
out=$("$1" --smoke --table --benchmark_filter='Pair/Movement' 2>&1)
status=$?
printf '%s\n' "$out"
[ "$status" -eq 1 ] || { echo "exit status $status, not 1"; exit 1; }
for row in "client frame, mean" "client frame, 255 remote avatars, mean" "client frame, 255 against 63 remote avatars"; do
  printf '%s\n' "$out" | grep -qF "TABLE | $row | measured nothing |" || { echo "no 'measured nothing' for: $row"; exit 1; }
done
printf '%s\n' "$out" | grep -qF "TABLE | movement send | measured nothing" && { echo "a measured row said nothing"; exit 1; }
exit 0
