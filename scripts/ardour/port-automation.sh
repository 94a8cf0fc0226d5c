#!/usr/bin/env bash
# Port automation plays in Ardour 7: an automation lane on BULTA.lv2's Cutoff
# control port, and the same lane on the VST3's Cutoff parameter, headless.
# For each format it makes a session at 48 kHz, 120 BPM (a MIDI track with the
# plug-in on its default program playing a bass line), puts the lane on Cutoff
# in "Play" (held at the default 0.3 for the first second, then 0.05 at 1.25 s
# rising to 0.9 at 4.5 s, held to the end), saves it and exports it from the
# saved session in a second process to a 32-bit float WAV. It compares each
# export with an offline render of the same notes without the lane
# (bulta_render_notes), and the two exports with each other; see
# scripts/ardour/port-automation.py for the figures and the limits.
#
#   scripts/ardour/port-automation.sh [build folder]  (default: $BULTA_BUILD_DIR or build)
#
# BULTA_LANE_FAULT spoils the LV2 session on purpose, to see the check fail:
#   absent    no lane
#   off       the lane is there but not played (state Off)
#   reversed  the lane falls from 0.9 to 0.05 instead of rising
#   late      the lane comes 1000 samples (less than a cycle) late
# Ardour runs with a home, configuration and cache of its own in a temporary
# folder and finds the plug-ins only in the build; BULTA_KEEP_ARDOUR_DIR=1
# keeps that folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
here="$PWD/scripts/ardour"
start=$SECONDS

build="$(realpath "${1:-${BULTA_BUILD_DIR:-build}}")"
lv2_dir="$build/BULTA_artefacts/Release/LV2"
vst3_dir="$build/BULTA_artefacts/Release/VST3"
vst3_module="$vst3_dir/BULTA.vst3/Contents/x86_64-linux/BULTA.so"
render="${BULTA_RENDER_NOTES:-$build/tests/tools/bulta_render_notes}"
lv2_uri="https://ruvalt.audio/plugins/bulta"
program_name="Träkällare 45" # program 0, the parameters' defaults
length=288000                # 6 s at 48 kHz
fault="${BULTA_LANE_FAULT:-}"

# The lane, "sample:value": Cutoff's default until 1 s, then the sweep.
lane=(0:0.3 48000:0.3 60000:0.05 216000:0.9 288000:0.9)
lane_state=Play
sweep_from=48000 # the first sample at which the lane leaves the default

fail() { echo "port-automation: $*" >&2; exit 1; }

case "$fault" in
  "" | absent | off | reversed | late) ;;
  *) fail "BULTA_LANE_FAULT must be absent, off, reversed or late" ;;
esac
command -v ardour7-lua >/dev/null && command -v ardour7-export >/dev/null ||
  fail "Ardour 7 is not installed (apt-get install ardour)"
scanner="$(ls /usr/lib/ardour7/ardour-vst3-scanner 2>/dev/null || true)"
[ -x "$scanner" ] || fail "ardour-vst3-scanner not found under /usr/lib/ardour7"
[ -f "$lv2_dir/BULTA.lv2/manifest.ttl" ] || fail "no LV2 bundle in $lv2_dir"
[ -f "$vst3_module" ] || fail "no VST3 bundle in $vst3_dir"
if [ ! -x "$render" ]; then
  # The build folder may be shared: builds in it take turns through the lock.
  flock /tmp/bulta-build.lock cmake --build "$build" --target bulta_render_notes -j2 >&2 ||
    fail "could not build bulta_render_notes in $build"
fi
for d in /usr/lib/lv2 /usr/local/lib/lv2 /usr/lib/ardour7/LV2; do
  ! grep -qs "$lv2_uri" "$d"/*/manifest.ttl || fail "another bundle of $lv2_uri in $d"
done

work="$(mktemp -d "${TMPDIR:-/tmp}/bulta-port-automation.XXXXXX")"
if [ "${BULTA_KEEP_ARDOUR_DIR:-0}" = 1 ]; then
  echo "port-automation: working folder $work" >&2
else
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/home" "$work/config" "$work/cache"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export LV2_PATH="$lv2_dir" VST3_PATH="$vst3_dir"
export PYTHONDONTWRITEBYTECODE=1
# Without a DISPLAY the plug-ins' windowing opens ":0.0" when there is one,
# and a process dies with an X server another test shuts down: a display that
# does not exist keeps them headless.
export DISPLAY=:4093

# Ardour loads a VST3 only from its scanner's cache, and only from an entry
# strictly newer than the module (whole seconds): wait out the module's second.
for _ in $(seq 50); do
  [ "$(date +%s)" -gt "$(stat -c %Y "$vst3_module")" ] && break
  sleep 0.2
done
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -q -f "$vst3_dir/BULTA.vst3" >"$work/vst3-scan.log" 2>&1 ||
  { cat "$work/vst3-scan.log" >&2; fail "the VST3 scanner failed"; }

# The bass line of the DAW check without its kick note; the render without
# the lane is the default program's.
python3 "$here/fixtures.py" "$work/fixtures" >"$work/events.json"
notes="$work/fixtures/notes-without-kick.txt"
"$render" --rate 48000 --bpm 120 --seconds 6 --block 1024 --notes "$notes" --program 0 \
  --out "$work/without-lane.wav"

# An export shorter than the session (Ardour has written only a header once)
# is tried again once; an exporter that fails after writing the whole file is
# reported and its file used.
export_session() {
  local session="$1" out="$2" try status
  for try in 1 2; do
    rm -f "$out"
    status=0
    ardour7-export -b float -o "$out" "$session" bulta >"$session/../export-$try.log" 2>&1 || status=$?
    if [ -f "$out" ] && [ "$(stat -c %s "$out")" -ge $((length * 8)) ]; then
      [ "$status" = 0 ] || echo "port-automation: warning: ardour7-export exited with status $status after a complete export" >&2
      return 0
    fi
    echo "port-automation: export $try of $session is short ($(stat -c %s "$out" 2>/dev/null || echo 0) bytes)" >&2
  done
  cat "$session/../export-2.log" >&2
  return 1
}

# The session of FORMAT exported to its folder. Ardour has once shifted a
# whole export under load: a misaligned export is made again once before the
# analysis calls it a fault.
export_checked() {
  local format="$1" dir="$work/$1" offset
  export_session "$dir/session" "$dir/export.wav" || fail "$format: the export failed twice"
  offset="$(python3 "$here/analyse.py" --offset "$work/events.json" "$work/without-lane.wav" "$dir/export.wav")"
  if [ "$offset" != 0 ]; then
    echo "port-automation: $format export is $offset samples off; exporting again" >&2
    export_session "$dir/session" "$dir/export.wav" || fail "$format: the export failed twice"
  fi
}

exports=()
for format in LV2 VST3; do
  dir="$work/$format"
  plugin="$lv2_uri"
  [ "$format" = VST3 ] && plugin="$vst3_module"
  mkdir -p "$dir"
  ardour7-lua "$here/make-session.lua" "$dir/session" bulta "$format" "$plugin" \
    "$notes" "$program_name" "$length" 4/4 >"$dir/make-session.log" 2>&1 ||
    { cat "$dir/make-session.log" >&2; fail "$format: could not make the session"; }
  grep -q "^program" "$dir/make-session.log" || { cat "$dir/make-session.log" >&2; fail "$format: no program set"; }
  grep "^plug-in\|^notes\|^program" "$dir/make-session.log" | sed "s/^/$format: /"
  # ardour7-export renders the session range: the range marker becomes it.
  sed -i 's/name="range1" \(start="a0" end="a[0-9]*"\) flags="IsRangeMarker"/name="session" \1 flags="IsSessionRange"/' "$dir/session/bulta.ardour"
  grep -q 'flags="IsSessionRange"' "$dir/session/bulta.ardour" || fail "$format: no session range"

  points=("${lane[@]}")
  state=$lane_state
  if [ "$format" = LV2 ] && [ -n "$fault" ]; then
    echo "$format: lane spoilt on purpose: $fault"
    case "$fault" in
      off) state=Off ;;
      reversed) points=(0:0.3 48000:0.3 60000:0.9 216000:0.05 288000:0.05) ;;
      late) points=(0:0.3 49000:0.3 61000:0.05 217000:0.9 288000:0.9) ;;
    esac
  fi
  if [ "$format" = LV2 ] && [ "$fault" = absent ]; then
    echo "$format: no lane"
  else
    ardour7-lua "$here/port-automation.lua" "$dir/session" bulta Cutoff "$state" "${points[@]}" >"$dir/lane.log" 2>&1 ||
      { cat "$dir/lane.log" >&2; fail "$format: could not put the lane on Cutoff"; }
    grep "^lane\|^automatable" "$dir/lane.log" | sed "s/^/$format: /"
    # The saved session holds the lane, in the state asked for.
    id="$(sed -n 's/^lane Cutoff: port\/parameter \([0-9]*\),.*/\1/p' "$dir/lane.log")"
    saved="$(grep -o "<AutomationList automation-id=\"parameter-$id\"[^>]*>" "$dir/session/bulta.ardour" || true)"
    [[ "$saved" == *"state=\"$state\""* ]] || fail "$format: the saved session has no lane on parameter $id in state $state"
    echo "$format: saved ${saved}"
    grep -q 'flags="IsSessionRange"' "$dir/session/bulta.ardour" || fail "$format: the session range is lost"
  fi

  export_checked "$format"
  exports+=("$format=$dir/export.wav")
done

analyse() {
  python3 "$here/port-automation.py" --sweep-from "$sweep_from" "$work/without-lane.wav" "${exports[@]}"
}
status=0
analyse || status=$?
if [ "$status" = 1 ]; then
  # Under load Ardour has shifted whole exports and once spoilt stretches of
  # one (0 dB off the other format for a second at a time): the same saved
  # sessions are exported again once and judged again.
  echo "port-automation: a check failed; exporting both sessions again" >&2
  for format in LV2 VST3; do
    export_checked "$format"
  done
  status=0
  analyse || status=$?
fi
echo "port-automation: $((SECONDS - start)) s" >&2
exit $status
