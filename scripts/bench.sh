#!/usr/bin/env bash
# Builds a Release tree and prints the benchmark table: path, measured, baseline, ratio, goal.
# Each figure is the minimum of five repetitions against a baseline timed in the same run; on a
# shared machine only the ratios count. The room service runs as its own process pinned to one
# core (the last, or BENCH_CORE), its load from the other cores.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
tree=build-release
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARN_BUILD_TESTS=OFF >/dev/null
cmake --build "$tree" -j4 --target TarnBenchmarks tarn-room-load tarn-relay tarn

log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT

echo "== paths (5 repetitions, interleaved)"
"$tree/Benchmarks/TarnBenchmarks" --table --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_display_aggregates_only=true --benchmark_color=false >"$log/paths.txt"
grep -a -E '^(Path|Baseline)/[^ ]*_(min|cv) ' "$log/paths.txt" || true

core=${BENCH_CORE:-$(( $(nproc) - 1 ))}
echo "== the room service on core $core and the minimal relay in turns, each ramped until p99 passes 5 ms"
"$tree/Benchmarks/tarn-room-load" --service "$tree/Programs/Tarn/tarn" --relay "$tree/Benchmarks/tarn-relay" \
  --core "$core" | tee "$log/room.txt"

echo "== the chat server on core $core and the minimal chat relay in turns, each ramped until p99 passes 5 ms"
cmake --build "$tree" -j4 --target tarn-chat-load tarn-chat-relay >/dev/null
"$tree/Benchmarks/tarn-chat-load" --server "$tree/Programs/Tarn/tarn" --relay "$tree/Benchmarks/tarn-chat-relay" \
  --core "$core" | tee "$log/chat.txt"

echo
echo "| path | measured | baseline | ratio | goal |"
echo "|---|---|---|---|---|"
grep -a '^TABLE ' "$log/paths.txt" | sed 's/^TABLE //'
awk '
  /^RESULT service/ { for (i = 3; i <= NF; i++) { split($i, kv, "="); s[kv[1]] = kv[2] } }
  /^RESULT relay/   { for (i = 3; i <= NF; i++) { split($i, kv, "="); r[kv[1]] = kv[2] } }
  END {
    ratio = r["deliveries"] > 0 ? s["deliveries"] / r["deliveries"] : 0
    printf "| room service, deliveries/s at p99 <= 5 ms (p99 %.2f ms) | %d | minimal relay %d | %.2fx | >= 0.8x and >= 250000 |\n",
      s["p99_ms"], s["deliveries"], r["deliveries"], ratio
  }' "$log/room.txt"
awk '
  /^RESULT chat/  { for (i = 3; i <= NF; i++) { split($i, kv, "="); s[kv[1]] = kv[2] } }
  /^RESULT relay/ { for (i = 3; i <= NF; i++) { split($i, kv, "="); r[kv[1]] = kv[2] } }
  END {
    ratio = r["deliveries"] > 0 ? s["deliveries"] / r["deliveries"] : 0
    printf "| chat server, deliveries/s at p99 <= 5 ms (p99 %.2f ms) | %d | minimal chat relay %d | %.2fx | >= 0.8x |\n",
      s["p99_ms"], s["deliveries"], r["deliveries"], ratio
    if (s["deliveries"] <= 0 || r["deliveries"] <= 0) exit 1
  }' "$log/chat.txt"
