#!/usr/bin/env bash
# The service commands as a user meets them: a start that fails says why on standard error and
# exits non-zero, a wrong use exits 2, each command has its own --help, and the chat server's
# log carries its own name. Usage: ServiceCommands.sh TARN NET
set -u
tarn=$1 net=$2
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect_refusal CODE WORDS -- COMMAND...: exit CODE (any non-zero when CODE is "nz"), WORDS on
# standard error, nothing on standard output.
expect_refusal() {
  local code=$1 words=$2; shift 3
  timeout 10 "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$code" = nz ]; then [ $got -ne 0 ] || fail "$* exited 0"; else [ $got -eq "$code" ] || fail "$* exited $got"; fi
  grep -qF -- "$words" "$work/err" || fail "$*: stderr lacks '$words': $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$*: stdout not empty: $(cat "$work/out")"
}

expect_refusal nz "no directory to serve" -- "$tarn" content-service --dir "$work/missing" --bind "127.$net.247.1"
expect_refusal nz "cannot listen on 999.0.0.1" -- "$tarn" content-service --dir "$work" --bind 999.0.0.1
expect_refusal nz "cannot listen on 999.0.0.1" -- "$tarn" chat-server --bind 999.0.0.1
expect_refusal nz "cannot listen on 999.0.0.1" -- "$tarn" room-service --bind 999.0.0.1 --port 0
expect_refusal nz 'TARN_PHOTON_SERVER' -- env TARN_PHOTON_SERVER=127.0.0.1 "$tarn" room-service
expect_refusal nz '"127.0.0.1"' -- env TARN_PHOTON_SERVER=127.0.0.1 "$tarn" room-service
expect_refusal 2 "--bogus" -- "$tarn" content-service --dir "$work" --bogus
expect_refusal 2 "--port" -- "$tarn" chat-server --port 1

# A taken address: a second chat server on the first one's.
mkfifo "$work/chat"
"$tarn" chat-server --bind "127.$net.247.3" >"$work/chat" 2>&1 &
pids+=($!)
exec 3<"$work/chat"
IFS= read -r -t 10 line <&3 || line=""
[[ $line == "chat server listening on 127.$net.247.3:10111" ]] || fail "chat server started with: $line"
expect_refusal nz "cannot listen on 127.$net.247.3:10111" -- "$tarn" chat-server --bind "127.$net.247.3"
# Its log lines carry its own name.
exec 4<>"/dev/tcp/127.$net.247.3/10111"
IFS= read -r -t 10 line <&3 || line=""
[[ $line == "chat server: connection 1 opened" ]] || fail "chat server log line: $line"
exec 4>&-

for case in "content-service --dir --header-deadline-ms --min-bytes-per-second" "chat-server --bind" \
            "room-service --port --bind --hello-deadline-ms"; do
  set -- $case
  command=$1; shift
  "$tarn" "$command" --help >"$work/out" 2>"$work/err" || fail "$command --help exited non-zero"
  for option in "$@"; do grep -qF -- "$option" "$work/out" || fail "$command --help lacks $option"; done
  [ ! -s "$work/err" ] || fail "$command --help wrote to stderr"
done

[ $failures -eq 0 ] && echo "service commands: all as expected"
exit $failures
