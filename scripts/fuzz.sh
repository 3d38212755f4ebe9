#!/usr/bin/env bash
# Builds one fuzz target with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# (in build-fuzz/) and runs it for SECONDS on its seed corpus. New inputs go to
# build-fuzz/corpus/TARGET, findings to build-fuzz/artifacts/TARGET/; a finding worth keeping
# belongs in Fuzz/corpus/TARGET, where CI replays it.
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# Targets: the directories of Fuzz/corpus. TARN_JOBS limits the build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]" >&2
  echo "targets: $(ls Fuzz/corpus | tr '\n' ' ')" >&2
  exit 2
fi
target=$1 seconds=$2
shift 2
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz: SECONDS must be a whole number of seconds above 0, not '$seconds'" >&2
  exit 2
fi
if [ ! -d "Fuzz/corpus/$target" ]; then
  echo "fuzz: no target $target (targets: $(ls Fuzz/corpus | tr '\n' ' '))" >&2
  exit 2
fi

bash scripts/setup.sh
missing=()
for p in clang-14 libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "fuzz: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARN_FUZZ=ON -DTARN_SANITIZE=ON -DTARN_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "${TARN_JOBS:-$(nproc)}" --target "fuzz_$target"
mkdir -p "build-fuzz/corpus/$target" "build-fuzz/artifacts/$target"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "build-fuzz/Fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="build-fuzz/artifacts/$target/" "$@" "build-fuzz/corpus/$target" "Fuzz/corpus/$target"
