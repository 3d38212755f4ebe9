#!/usr/bin/env bash
# The program's command line as a user meets it: each command's --help on standard output with
# its options and the settings it reads, --version, and every wrong use worded alike on standard
# error with exit 2. Usage: CommandLine.sh TARN
set -u
tarn=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# COMMAND|WORDS: `tarn COMMAND --help` exits 0 with every word on standard output, nothing on error.
while IFS='|' read -r command words; do
  timeout 10 "$tarn" $command --help >"$work/out" 2>"$work/err" || fail "tarn $command --help exited non-zero"
  for word in $words; do grep -qF -- "$word" "$work/out" || fail "tarn $command --help lacks $word"; done
  [ ! -s "$work/err" ] || fail "tarn $command --help wrote to stderr: $(cat "$work/err")"
done <<'CASES'
|Commands: demo play types room-service chat-server content-service --version
demo|--save-dir --root-dir --version-host --room-service TARN_SAVE_DIR TARN_ROOT_DIR TARN_VERSION_HOST TARN_VERSION_CDN TARN_VERSION_URL TARN_PHOTON_SERVER TARN_PHOTON_APP_ID TARN_CHAT_SERVER
play|--name --room --create --join --seconds --json --save-dir TARN_SAVE_DIR TARN_PHOTON_SERVER TARN_PHOTON_APP_ID TARN_CHAT_SERVER
types|/Script/Tarn
room-service|--port TARN_PHOTON_SERVER TARN_PHOTON_APP_ID
chat-server|--bind TARN_CHAT_SERVER
content-service|--dir TARN_VERSION_HOST TARN_VERSION_CDN TARN_VERSION_URL
CASES
"$tarn" help >"$work/help" 2>&1 && "$tarn" --help >"$work/out" && cmp -s "$work/help" "$work/out" || fail "tarn help is not tarn --help"
out=$("$tarn" --version) && [[ $out =~ ^tarn\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "tarn --version printed: $out"

# ENV|ARGUMENTS|WHO|WORDS: exit 2, "WHO: " and WORDS on standard error with the pointer to WHO's
# help, nothing on standard output. --seconds 3600 is taken: the setting is what stops it.
while IFS='|' read -r env args who words; do
  timeout 10 env $env "$tarn" $args >"$work/out" 2>"$work/err"
  got=$?
  [ $got -eq 2 ] || fail "tarn $args exited $got"
  grep -qF -- "$who: $words" "$work/err" || fail "tarn $args: stderr lacks '$who: $words': $(cat "$work/err")"
  grep -qF -- "Run '$who --help' for the options." "$work/err" || fail "tarn $args: no pointer to the help"
  [ ! -s "$work/out" ] || fail "tarn $args: stdout not empty: $(cat "$work/out")"
done <<'CASES'
||tarn|a command is needed
|bogus|tarn|unknown command bogus
|--bogus|tarn|The following argument was not expected: --bogus
|demo --bogus|tarn demo|The following argument was not expected: --bogus
|demo --save-dir|tarn demo|--save-dir
|demo --room-service 127.0.0.1|tarn demo|--room-service "127.0.0.1": not HOST:PORT
|demo --room-service no-such-host.invalid:5058|tarn demo|--room-service "no-such-host.invalid:5058": cannot resolve
|demo --version-host no-such-host.invalid|tarn demo|--version-host "no-such-host.invalid": cannot resolve
TARN_PHOTON_SERVER=127.0.0.1|demo|tarn demo|TARN_PHOTON_SERVER "127.0.0.1": not HOST:PORT
|play --room r --create|tarn play|--name is required
|play --name n --room r|tarn play|--create or --join is needed
|play --name n --room r --create --join|tarn play|--create excludes --join
|play --name n --room r --create --seconds 0|tarn play|--seconds: a number of seconds above 0, at most 3600
|play --name n --room r --create --seconds 3600.5|tarn play|--seconds: a number of seconds above 0, at most 3600
|play --name n --room r --create --seconds nan|tarn play|--seconds: a number of seconds above 0, at most 3600
TARN_PHOTON_SERVER=127.0.0.1|play --name n --room r --create --seconds 3600|tarn play|TARN_PHOTON_SERVER
|types extra|tarn types|The following argument was not expected: extra
|room-service --port 99999|tarn room-service|--port
CASES

[ $failures -eq 0 ] && echo "command line: all as expected"
exit $failures
