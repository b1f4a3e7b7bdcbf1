#!/usr/bin/env bash
# What is left when the front end is killed outright: its interpreter and SAY end with it,
# and an adapter that nobody removed goes at the next program start. Runs itself again in a
# PID namespace of its own (unshare -rpf), so that every kill can only reach what it started.
#   ending.sh BIN_DIR DEMO_DIR
set -euo pipefail
bin=$(realpath "$1") demo=$(realpath "$2")
if [ "${ENDING_INSIDE:-}" != 1 ]; then
  if ! unshare -rpf --mount-proc true 2>/dev/null; then
    exec "$(dirname "$0")/../support/missing-prerequisite" \
      "no PID namespace for the test (unshare -rpf --mount-proc)"
  fi
  ENDING_INSIDE=1 exec unshare -rpf --mount-proc "$0" "$@"
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# Processes of this namespace by name (the kernel's short name).
pids_named() {
  local p out=""
  for p in /proc/[0-9]*; do
    [ "$(cat "$p/comm" 2>/dev/null)" = "$1" ] && out="$out ${p#/proc/}"
  done
  echo $out
}
wait_until() { # wait_until SECONDS COMMAND...: true once COMMAND succeeds
  local end=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $end ] || return 1; sleep 0.05; done
}
running() { [ -n "$(pids_named "$1")" ]; }
first_screen() { grep -q '^screen ' "$journal/journal.log" 2>/dev/null; }

# A voice of ten seconds in place of the first Japanese phrase's, so that SAY is still
# playing when the front end is killed.
long_voice() {
  local rate=8000 n=80000
  le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }
  { printf 'RIFF'; le32 $((36 + n)); printf 'WAVEfmt '; le32 16; printf '\x01\x00\x01\x00'
    le32 $rate; le32 $rate; printf '\x01\x00\x08\x00data'; le32 $n
    head -c $n /dev/zero | tr '\0' '\200'; } >"$1"
}

# The front end on a fresh copy of the sets; its keys come through a FIFO held open.
start_front_end() {
  work=$root/sets.$1 journal=$root/journal.$1
  cp -r "$demo" "$work"
  mkdir -p "$journal"
  long_voice "$work/JAPZ/1JAP.VWV"
  rm -f "$root/keys"
  mkfifo "$root/keys"
  (cd "$work" && PCSCREEN_JOURNAL=$journal exec "$bin/veldranik" <"$root/keys" \
     >"$root/out.$1" 2>"$root/err.$1") &
  front=$!
  exec 7>"$root/keys"
  wait_until 20 first_screen || fail "no first screen: $(cat "$root/err.$1")"
}

export XDG_RUNTIME_DIR=$root/runtime TMPDIR=$root/runtime PCSCREEN_WINDOW=none
export SDL_AUDIODRIVER=dummy
unset PCSCREEN DISPLAY WAYLAND_DISPLAY
mkdir -m 700 "$XDG_RUNTIME_DIR"

# 1. Killed during a voice: the interpreter and SAY end with the front end.
start_front_end 1
printf '\r\r2\r' >&7
wait_until 20 running SAY || fail "SAY never played: $(cat "$root/err.1")"
kill -KILL "$front"
wait "$front" 2>/dev/null || true
if wait_until 2 eval '! running SAY && ! running command'; then
  echo "ok: SAY and the interpreter ended with the front end"
else
  fail "still running 2 s after the front end was killed: SAY [$(pids_named SAY)]," \
       "command [$(pids_named command)]"
fi
exec 7>&-
# What the killed programs leave is the sweep's business below; start from nothing.
wait_until 5 eval '! running pcscreen-watch' || true
rm -f "$XDG_RUNTIME_DIR"/pcscreen-*

# 2. The watcher killed first, then the front end: the adapter stays behind, and the next
# program that makes an adapter removes it. A live program's adapter and one made by
# `pcscreen new` stay.
start_front_end 2
watcher=$(pids_named pcscreen-watch)
[ -n "$watcher" ] || fail "no watcher runs beside the front end"
kill -KILL $watcher
kill -KILL "$front"
wait "$front" 2>/dev/null || true
exec 7>&-
left=$(ls "$XDG_RUNTIME_DIR")
[ -n "$left" ] || fail "the killed front end left no adapter: nothing to sweep"
kept=$XDG_RUNTIME_DIR/pcscreen-kept
"$bin/pcscreen" new "$kept" >/dev/null
start_front_end 3
live=""
for f in "$XDG_RUNTIME_DIR"/pcscreen-*; do
  case " $left " in *" ${f##*/} "*) ;; *) [ "$f" = "$kept" ] || live=$f ;; esac
done
[ -n "$live" ] || fail "the running front end has no adapter file"
"$bin/command" /C nothing-by-this-name >/dev/null 2>&1 </dev/null || true
for f in $left; do
  if [ -e "$XDG_RUNTIME_DIR/$f" ]; then fail "$f stayed after the next program start"
  else echo "ok: the left-behind $f went at the next program start"; fi
done
[ -f "$live" ] && echo "ok: the running front end's adapter stayed" ||
  fail "the sweep removed the running front end's adapter"
[ -f "$kept" ] && echo "ok: the adapter of pcscreen new stayed" ||
  fail "the sweep removed an adapter made by pcscreen new"
kill -TERM "$front"
exec 7>&-
wait "$front" 2>/dev/null || true
exit $failed
