#!/usr/bin/env bash
# Plays BULTA's LV2 in jalv, a host that knows the plug-in only by its
# control ports, and checks that every parameter plays through its port. On a
# JACK server of its own (the dummy backend, 48 kHz) it runs one jalv per
# case, all fed by one jack_midiseq loop: the defaults (no port set), each
# factory program's twelve values set as ports (-c symbol=value, the values
# the bundle's presets give a port-only host), Octave 0 and -2, Output,
# Kick Note on the played note, Tight 1 and 0, and Duck på 1 and 0 (with a
# long decay and no kick note in the loop). jack_rec records them all with
# the transport stopped, then the two Duck på cases with the transport
# rolling (jack_transport as timebase master) at one beat per loop.
# scripts/jalv/ports.py checks the recordings: the defaults and each program
# against offline renders of the same notes (bulta_render_notes --program N
# --stopped) by the RMS, spectral centroid and octave bands of whole loops
# (JACK is not sample-exact), the default clearly away from every program,
# the fundamental an octave up and down, the level moved by Output's value,
# the played note ducking instead of sounding, the decay rate following
# Tight, and beat ducks only with Duck på on. One line per check.
#
#   scripts/jalv-test.sh [build folder]    (default: $BULTA_BUILD_DIR or build)
#
# Needs jalv and jackd2 (jack_midiseq, jack_rec, jack_transport), python3 and
# a build with the LV2 bundle and bulta_render_notes. Runs headless; jalv
# finds only the build's bundle (LV2_PATH), and no client may start or reach
# any other JACK server. A recording with dropped JACK cycles (loops that do
# not repeat) is made again once. BULTA_KEEP_JALV_DIR=1 keeps the working
# folder for a look afterwards.
# shellcheck disable=SC2317 # functions run from traps and through wait_for
set -euo pipefail
cd "$(dirname "$0")/.."
here="$PWD/scripts/jalv"
start=$SECONDS

build="$(realpath "${1:-${BULTA_BUILD_DIR:-build}}")"
lv2_dir="$build/BULTA_artefacts/Release/LV2"
render="${BULTA_RENDER_NOTES:-$build/tests/tools/bulta_render_notes}"
lv2_uri="https://ruvalt.audio/plugins/bulta"
period=4096         # frames a JACK cycle: room for a loaded machine
stopped_seconds=4   # about six loops of the sequence
rolling_seconds=3
# The server's name. JACK keeps a server's name in a registry of eight
# entries per user until the server ends cleanly, and frees the entry of a
# server that was killed only when a server of the same name starts: one
# fixed name, and runs that take turns through a lock, leave nothing behind.
server="bulta-jalv-test"
lock="/tmp/bulta-jalv-test.lock"

fail() { echo "jalv-test: $*" >&2; exit 1; }

for tool in jalv jackd jack_midiseq jack_rec jack_transport jack_connect jack_lsp stdbuf python3; do
  command -v "$tool" >/dev/null || fail "$tool not found (apt-get install jalv jackd2 python3)"
done
[ -f "$lv2_dir/BULTA.lv2/manifest.ttl" ] || fail "no LV2 bundle in $lv2_dir"
if [ ! -x "$render" ]; then
  # The build folder may be shared: builds in it take turns through the lock.
  flock /tmp/bulta-build.lock cmake --build "$build" --target bulta_render_notes -j2 >&2 ||
    fail "could not build bulta_render_notes in $build"
fi

exec {lock_fd}>"$lock"
flock -w 600 "$lock_fd" || fail "another run holds $lock"

work="$(mktemp -d "${TMPDIR:-/tmp}/bulta-jalv-test.XXXXXX")"
pids=()            # background processes, in the order started
declare -A input_of # a process's input pipe (the write end this shell holds)
declare -A status_of

# gone PID: the process no longer runs as this shell's job (an id that has
# ended may be another process's by now, so only jobs are ever signalled).
gone() { ! jobs -rp | grep -qxF "$1"; }
# wait_for SECONDS COMMAND...: until the command succeeds.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
# launch INPUT LOG COMMAND...: COMMAND in the background. An INPUT that is a
# named pipe stays open for writing here until stop_all; no child holds
# another's pipe (it would keep that one from seeing the end of its input),
# nor the lock.
launch() {
  local input="$1" log="$2" fd
  shift 2
  (
    for fd in "${input_of[@]}" "$lock_fd"; do exec {fd}>&-; done
    exec "$@"
  ) <"$input" >"$log" 2>&1 &
  pids+=($!)
  if [ -p "$input" ]; then
    exec {fd}>"$input"
    input_of[$!]=$fd
  fi
}
# Ends every process, the last started first, one at a time (jackd 1.9.21
# can hang when many clients leave at once): a process with an input pipe
# by the end of its input, the others by SIGTERM. One still there after
# 10 s is killed, and the rest get 2 s each.
stop_all() {
  local i pid fd grace=10
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid="${pids[i]}"
    if [ -n "${input_of[$pid]:-}" ]; then
      fd="${input_of[$pid]}"
      exec {fd}>&-
      unset "input_of[$pid]"
    elif ! gone "$pid"; then
      kill "$pid" 2>/dev/null || true
    fi
    if ! wait_for "$grace" gone "$pid"; then
      echo "jalv-test: process $pid did not end; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
      grace=2
    fi
    status_of[$pid]=0
    wait "$pid" 2>/dev/null || status_of[$pid]=$?
  done
  pids=()
  # What a killed server leaves behind (of this server only).
  rm -f "/dev/shm/jack_${server}_"* "/dev/shm/jack_sem."*"_${server}_"*
}
cleanup() {
  stop_all
  if [ "${BULTA_KEEP_JALV_DIR:-0}" = 1 ]; then
    echo "jalv-test: working folder $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Real-time scheduling where the system allows it: the JACK cycles, the
# plug-in's included, then keep time on a loaded machine. Without it, on a
# loaded machine, the cycles and so the whole run take longer.
realtime=(-r)
if chrt -f 10 true 2>/dev/null; then
  realtime=(-R -P 10)
fi

export LV2_PATH="$lv2_dir"
export JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1
export PYTHONDONTWRITEBYTECODE=1 # no bytecode beside the scripts
# Headless: with DISPLAY unset, JUCE would try the display :0.0 and find a
# desktop or another job's Xvfb there; a name that no X server can have
# leaves the plug-in without one.
export DISPLAY=none
unset WAYLAND_DISPLAY

python3 "$here/ports.py" plan "$lv2_dir/BULTA.lv2" "$work"
mapfile -t instances <"$work/instances"
mapfile -t duck_instances <"$work/duck-instances"
read -r -a sequence <"$work/sequence"
tempo="$(cat "$work/tempo")"

# A JACK client that does not answer within half a minute: a wedged server.
jack() { timeout -k 2 30 "$@"; }
ports_now() { jack jack_lsp 2>/dev/null; }
have_ports() {
  local ports port
  ports="$(ports_now)" || return 1
  for port in "$@"; do
    grep -qxF "$port" <<<"$ports" || return 1
  done
}
# wedged MESSAGE: fails, with the one cause of a silent JACK seen so far.
wedged() {
  echo "jalv-test: no answer from JACK. A JACK process killed while it held the lock of JACK's" >&2
  echo "jalv-test: metadata database (/dev/shm/jack_db-$(id -u)) stops every JACK server of this user" >&2
  echo "jalv-test: until no JACK process runs and the database's __db.* files are gone." >&2
  fail "$*"
}

# record NAME SECONDS PORT...: NAME.wav, 32-bit, one channel per port, with
# a buffer that holds all of it (the disk may lag behind on a loaded machine).
record() {
  local name="$1" seconds="$2"
  shift 2
  timeout -k 2 $((seconds + 30)) jack_rec -f "$name.wav" -d "$seconds" -b 32 -B $((seconds * 48000 + 48000)) "$@" \
    >"$name.log" 2>&1 || { cat "$name.log" >&2; wedged "jack_rec failed"; }
}

# session DIR: the server, every instance, both recordings, in DIR.
session() {
  local dir="$1" line name settings setting args names=() inputs=() outputs=() jalv_pids=() began=$SECONDS
  mkdir -p "$dir"
  ! ports_now >/dev/null || fail "a JACK server named $server runs already"
  # Synchronous: a late client delays the cycle (the dummy backend has no
  # deadline) rather than missing it.
  launch /dev/null "$dir/jackd.log" jackd -n "$server" "${realtime[@]}" -S -t 5000 -d dummy -r 48000 -p "$period"
  wait_for 10 ports_now || { cat "$dir/jackd.log" >&2; wedged "the JACK server did not start"; }

  # One instance after the other. Each jalv reads its commands from a pipe
  # that is open while it plays; the end of that input quits it. Its prompt
  # (unbuffered) says it is active: no JACK client polls the server meanwhile
  # (each would make every instance answer a notification).
  for line in "${instances[@]}"; do
    read -r name settings <<<"$line"
    args=()
    for setting in $settings; do
      args+=(-c "$setting")
    done
    mkfifo "$dir/$name.in"
    launch "$dir/$name.in" "$dir/$name.log" stdbuf -o0 jalv -x -n "$name" "${args[@]}" "$lv2_uri"
    jalv_pids+=("${pids[-1]}")
    names+=("$name")
    inputs+=("$name:in")
    outputs+=("$name:audio_out_1")
    if ! wait_for 60 grep -q "^> " "$dir/$name.log"; then
      cat "$dir/$name.log" >&2
      gone "${pids[-1]}" || wedged "jalv $name did not come up within 60 s"
      fail "jalv $name did not come up"
    fi
  done
  mkfifo "$dir/transport.in"
  launch "$dir/transport.in" "$dir/transport.log" jack_transport
  local transport_fd="${input_of[${pids[-1]}]}"
  launch /dev/null "$dir/midiseq.log" jack_midiseq sequence "${sequence[@]}"
  sleep 0.5
  wait_for 30 have_ports sequence:out "${inputs[@]}" "${outputs[@]}" || wedged "not every port is there"
  echo "jalv-test: ${#names[@]} jalv instances up in $((SECONDS - began)) s"
  for name in "${names[@]}"; do
    jack jack_connect sequence:out "$name:in" || wedged "could not connect the sequencer to $name"
  done
  # The transport's timebase: 4/4 at one beat a loop, stopped for now.
  printf 'master\ntempo %s\n' "$tempo" >&"$transport_fd"

  record "$dir/stopped" "$stopped_seconds" "${outputs[@]}"
  printf 'play\n' >&"$transport_fd"
  sleep 0.2
  local duck_outputs=()
  for name in "${duck_instances[@]}"; do duck_outputs+=("$name:audio_out_1"); done
  record "$dir/rolling" "$rolling_seconds" "${duck_outputs[@]}"
  printf 'stop\n' >&"$transport_fd"

  stop_all
  local i quit=0
  for i in "${!jalv_pids[@]}"; do
    if [ "${status_of[${jalv_pids[i]}]}" = 0 ]; then
      quit=$((quit + 1))
    else
      echo "jalv-test: ${names[i]} exited with status ${status_of[${jalv_pids[i]}]}" >&2
    fi
  done
  echo "jalv-test: jalv quit at the end of its input: $quit of ${#names[@]} instances with status 0"
  [ "$quit" = "${#names[@]}" ] || fail "not every jalv instance quit by itself"
  local xruns
  xruns="$(grep -ci xrun "$dir/jackd.log" || true)"
  [ "$xruns" = 0 ] || echo "jalv-test: JACK xruns: $xruns (the checks take only loops that repeat)"
}

status=0
for try in 1 2; do
  session "$work/try$try"
  status=0
  python3 "$here/ports.py" check "$work" "$work/try$try" "$render" || status=$?
  [ "$status" = 3 ] || break
  [ "$try" = 2 ] || echo "jalv-test: the recordings are broken; recording again" >&2
done
[ "$status" != 3 ] || echo "jalv-test: the recordings are broken again" >&2
echo "jalv-test: $((SECONDS - start)) s" >&2
exit $status
