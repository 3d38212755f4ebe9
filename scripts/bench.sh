#!/usr/bin/env bash
# Builds a Release tree and prints the benchmark table: path, measured, baseline, ratio, the
# fastest path iteration over the fastest baseline iteration, goal. Each path is timed in turns
# with its baseline within every iteration, and its ratio is the statistic of those paired
# ratios; on a shared machine only the ratios count. The room service runs as its own process
# pinned to one core (the last, or BENCH_CORE), its load from the other cores of this script's
# CPU mask. A run in which a row measured nothing says so and exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
tree=build-release
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARN_BUILD_TESTS=OFF >/dev/null
jobs=${TARN_JOBS:-$(nproc)}
cmake --build "$tree" -j "$jobs" --target TarnBenchmarks tarn-room-load tarn-relay tarn-chat-load tarn-chat-relay tarn

log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
status=0

echo "== paths (5 repetitions, interleaved; path and baseline in turns within each iteration)"
"$tree/Benchmarks/TarnBenchmarks" --table --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_display_aggregates_only=true --benchmark_color=false >"$log/paths.txt" || status=1
grep -a -E '^Pair/[^ ]*_(median|cv) ' "$log/paths.txt" || true

core=${BENCH_CORE:-$(( $(nproc) - 1 ))}
echo "== the room service on core $core and the minimal relay in turns, each ramped to the largest rate with p99 <= 5 ms"
"$tree/Benchmarks/tarn-room-load" --service "$tree/Programs/Tarn/tarn" --relay "$tree/Benchmarks/tarn-relay" \
  --core "$core" >"$log/room.txt" || status=1
cat "$log/room.txt"

echo "== the chat server on core $core and the minimal chat relay in turns, each ramped until p99 passes 5 ms"
"$tree/Benchmarks/tarn-chat-load" --server "$tree/Programs/Tarn/tarn" --relay "$tree/Benchmarks/tarn-chat-relay" \
  --core "$core" >"$log/chat.txt" || status=1
cat "$log/chat.txt"

echo
echo "| path | measured | baseline | ratio | fastest over fastest | goal |"
echo "|---|---|---|---|---|---|"
grep -a '^TABLE ' "$log/paths.txt" | sed 's/^TABLE //' || true
awk '
  /^RESULT service/ { for (i = 3; i <= NF; i++) { split($i, kv, "="); s[kv[1]] = kv[2] } }
  /^RESULT relay/   { for (i = 3; i <= NF; i++) { split($i, kv, "="); r[kv[1]] = kv[2] } }
  END {
    if (s["deliveries"] + 0 <= 0 || r["deliveries"] + 0 <= 0) {
      printf "| room service, deliveries/s at p99 <= 5 ms | measured nothing | | | | >= 0.8x and >= 250000 |\n"
      exit 1
    }
    note = ""
    if (s["dropped"] + r["dropped"] > 0) note = note sprintf(", %d clients dropped", s["dropped"] + r["dropped"])
    if (s["client_bound"] + r["client_bound"] > 0) note = note ", the clients used their cores up"
    printf "| room service, deliveries/s at p99 <= 5 ms (p99 %.2f ms%s) | %d | strong relay %d | %.2fx | | >= 0.8x and >= 250000 |\n",
      s["p99_ms"], note, s["deliveries"], r["deliveries"], s["deliveries"] / r["deliveries"]
  }' "$log/room.txt" || status=1
awk '
  /^RESULT chat/  { for (i = 3; i <= NF; i++) { split($i, kv, "="); s[kv[1]] = kv[2] } }
  /^RESULT relay/ { for (i = 3; i <= NF; i++) { split($i, kv, "="); r[kv[1]] = kv[2] } }
  END {
    if (s["deliveries"] + 0 <= 0 || r["deliveries"] + 0 <= 0) {
      printf "| chat server, deliveries/s at p99 <= 5 ms | measured nothing | | | | >= 0.8x |\n"
      exit 1
    }
    printf "| chat server, deliveries/s at p99 <= 5 ms (p99 %.2f ms) | %d | minimal chat relay %d | %.2fx | | >= 0.8x |\n",
      s["p99_ms"], s["deliveries"], r["deliveries"], s["deliveries"] / r["deliveries"]
  }' "$log/chat.txt" || status=1

if [ "$status" -ne 0 ]; then
  echo "bench: the run measured nothing for at least one row (see above)" >&2
fi
exit "$status"
