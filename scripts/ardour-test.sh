#!/usr/bin/env bash
# Plays BULTA in a real DAW: Ardour 7, headless, in both formats. For the LV2
# and for the VST3 bundle of a build it makes a session at 48 kHz, 120 BPM,
# in 4/4 and again in 6/8 (a MIDI track with the plug-in and a bass line with
# a kick note, an audio track of noise bursts feeding the plug-in's sidechain,
# a factory program chosen), saves it, exports it from the saved session in a second
# process to a 32-bit float WAV and compares the export with offline renders
# of the processor (bulta_render_notes): same audio, dips on the kick note,
# the bursts and every beat, the program back from the saved session, and the
# two formats against each other. Then a part played with pitch bend, the
# sustain pedal and a drum track on its own MIDI channel, with the settings
# in the saved state (scripts/ardour/playing.py checks the exports). Last, the
# first part with the quality "HQ when rendering" in the saved state: the
# export must play in HQ (scripts/ardour/quality.py).
#
#   scripts/ardour-test.sh [build folder]    (default: $BULTA_BUILD_DIR or build)
#
# Needs Ardour 7 (Debian's ardour package) and a build with the bundles and
# bulta_render_notes. Ardour runs with a home, configuration and cache of its
# own in a temporary folder, and finds the plug-ins only in the build.
# BULTA_KEEP_ARDOUR_DIR=1 keeps that folder for a look afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
here="$PWD/scripts/ardour"
start=$SECONDS

build="$(realpath "${1:-${BULTA_BUILD_DIR:-build}}")"
lv2_dir="$build/BULTA_artefacts/Release/LV2"
vst3_dir="$build/BULTA_artefacts/Release/VST3"
vst3_module="$vst3_dir/BULTA.vst3/Contents/x86_64-linux/BULTA.so"
render="${BULTA_RENDER_NOTES:-$build/tests/tools/bulta_render_notes}"
lv2_uri="https://ruvalt.audio/plugins/bulta"
program_name="Rostig Drone"
program_index=7
length=288000 # 6 s at 48 kHz

fail() { echo "ardour-test: $*" >&2; exit 1; }

command -v ardour7-lua >/dev/null && command -v ardour7-export >/dev/null ||
  fail "Ardour 7 is not installed (apt-get install ardour)"
# Without a DISPLAY the plug-ins' windowing opens ":0.0" when there is one,
# and Ardour dies when another program's X server there shuts down: a display
# that does not exist keeps every Ardour run here headless.
export DISPLAY=:4093
scanner="$(ls /usr/lib/ardour7/ardour-vst3-scanner 2>/dev/null || true)"
[ -x "$scanner" ] || fail "ardour-vst3-scanner not found under /usr/lib/ardour7"
[ -f "$lv2_dir/BULTA.lv2/manifest.ttl" ] || fail "no LV2 bundle in $lv2_dir"
[ -f "$vst3_module" ] || fail "no VST3 bundle in $vst3_dir"
if [ ! -x "$render" ]; then
  # The build folder may be shared: builds in it take turns through the lock.
  flock /tmp/bulta-build.lock cmake --build "$build" --target bulta_render_notes -j2 >&2 ||
    fail "could not build bulta_render_notes in $build"
fi
# Only the build's LV2 bundle may carry the plug-in's URI.
for d in /usr/lib/lv2 /usr/local/lib/lv2 /usr/lib/ardour7/LV2; do
  ! grep -qs "$lv2_uri" "$d"/*/manifest.ttl || fail "another bundle of $lv2_uri in $d"
done

work="$(mktemp -d "${TMPDIR:-/tmp}/bulta-ardour.XXXXXX")"
if [ "${BULTA_KEEP_ARDOUR_DIR:-0}" = 1 ]; then
  echo "ardour-test: working folder $work" >&2
else
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/home" "$work/config" "$work/cache" "$work/references"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export LV2_PATH="$lv2_dir" VST3_PATH="$vst3_dir"
export PYTHONDONTWRITEBYTECODE=1 # no bytecode beside the scripts

# Ardour loads a VST3 only from its scanner's cache, and only from an entry
# strictly newer than the module (whole seconds): wait out the module's second.
for _ in $(seq 50); do
  [ "$(date +%s)" -gt "$(stat -c %Y "$vst3_module")" ] && break
  sleep 0.2
done
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -q -f "$vst3_dir/BULTA.vst3" >"$work/vst3-scan.log" 2>&1 ||
  { cat "$work/vst3-scan.log" >&2; fail "the VST3 scanner failed"; }

fixtures="$work/fixtures"
python3 "$here/fixtures.py" "$fixtures" >"$work/events.json"

# Offline references: the session's program with the transport playing and
# stopped, the default program, and the session's program without the kick
# note or without the sidechain.
reference() {
  local name="$1"
  shift
  "$render" --rate 48000 --bpm 120 --seconds 6 --block 1024 --out "$work/references/$name.wav" "$@"
}
reference program --notes "$fixtures/notes.txt" --sidechain "$fixtures/sidechain.wav" --program $program_index
reference program-stopped --notes "$fixtures/notes.txt" --sidechain "$fixtures/sidechain.wav" --program $program_index --stopped
reference default --notes "$fixtures/notes.txt" --sidechain "$fixtures/sidechain.wav" --program 0
reference default-stopped --notes "$fixtures/notes.txt" --sidechain "$fixtures/sidechain.wav" --program 0 --stopped
reference without-kick --notes "$fixtures/notes-without-kick.txt" --sidechain "$fixtures/sidechain.wav" --program $program_index
reference without-sidechain --notes "$fixtures/notes.txt" --program $program_index

# An export shorter than the session (Ardour has written only a header once)
# is tried again once.
# An exporter that fails after writing the whole file (it has aborted on
# closing the session) is reported, and its file checked like any other.
export_session() {
  local session="$1" out="$2" try status
  for try in 1 2; do
    rm -f "$out"
    status=0
    ardour7-export -b float -o "$out" "$session" bulta >"$session/../export-$try.log" 2>&1 || status=$?
    if [ -f "$out" ] && [ "$(stat -c %s "$out")" -ge $((length * 8)) ]; then
      [ "$status" = 0 ] || echo "ardour-test: warning: ardour7-export exited with status $status after a complete export" >&2
      return 0
    fi
    echo "ardour-test: export $try of $session is short ($(stat -c %s "$out" 2>/dev/null || echo 0) bytes)" >&2
  done
  cat "$session/../export-2.log" >&2
  return 1
}

# make_session DIR FORMAT NOTES METRE: the session in DIR/session, with the
# factory program and the session range 0 .. length, saved.
make_session() {
  local dir="$1" format="$2" notes="$3" metre="$4" plugin="$lv2_uri"
  [ "$format" = VST3 ] && plugin="$vst3_module"
  mkdir -p "$dir"
  ardour7-lua "$here/make-session.lua" "$dir/session" bulta "$format" "$plugin" \
    "$notes" "$program_name" "$length" "$metre" >"$dir/make-session.log" 2>&1 ||
    { cat "$dir/make-session.log" >&2; fail "$format: could not make the session in $dir"; }
  grep -q "^program" "$dir/make-session.log" || { cat "$dir/make-session.log" >&2; fail "$format: no program set"; }
  grep "^plug-in\|^notes\|^program\|^metre" "$dir/make-session.log" | sed "s/^/$format: /"
  # ardour7-export renders the session range; the range marker the Lua
  # script could add becomes that range here.
  sed -i 's/name="range1" \(start="a0" end="a[0-9]*"\) flags="IsRangeMarker"/name="session" \1 flags="IsSessionRange"/' "$dir/session/bulta.ardour"
  grep -q 'flags="IsSessionRange"' "$dir/session/bulta.ardour" || fail "$format: no session range"
}

# Each format in 4/4 and in 6/8: BULTA ducks on every quarter note whatever
# the metre, and Ardour describes a 6/8 position to an LV2 plug-in otherwise
# than to a VST3.
status=0
for metre in 4/4 6/8; do
  echo "=== metre $metre"
  exports=()
  for format in LV2 VST3; do
    dir="$work/${metre/\//-}/$format"
    make_session "$dir" "$format" "$fixtures/notes.txt" "$metre"
    # The Kick region was recorded silent; the bursts go into its files.
    python3 "$here/fill-region.py" "$fixtures/sidechain.wav" "$dir"/session/interchange/*/audiofiles
    export_session "$dir/session" "$dir/export.wav" || fail "$format: the export failed twice"
    # Ardour has once shifted a whole export under load: a misaligned export
    # is made again once before the analysis calls it a fault.
    offset="$(python3 "$here/analyse.py" --offset "$work/events.json" "$work/references/program.wav" "$dir/export.wav")"
    if [ "$offset" != 0 ]; then
      echo "ardour-test: $format export is $offset samples off; exporting again" >&2
      export_session "$dir/session" "$dir/export.wav" || fail "$format: the export failed twice"
    fi
    exports+=("$format=$dir/export.wav")
  done
  python3 "$here/analyse.py" "$work/events.json" "$work/references" "${exports[@]}" || status=$?
done
# A bass played from a keyboard with a drum track's MIDI routed in: pitch
# bend, the sustain pedal and the MIDI channels, set in the saved state as a
# user sets them in the plug-in's window (bend range 12, bass on channel 1,
# kick on channel 10). The part goes into the Bass region's MIDI file before
# the saved session is loaded again.
echo "=== playing: bend, pedal and channels"
python3 "$here/playing.py" midi "$work/playing.mid"
: >"$work/no-notes.txt"
exports=()
for format in LV2 VST3; do
  dir="$work/playing/$format"
  make_session "$dir" "$format" "$work/no-notes.txt" 4/4
  midi_files=("$dir"/session/interchange/*/midifiles/Bass*.mid)
  [ "${#midi_files[@]}" = 1 ] && [ -f "${midi_files[0]}" ] || fail "$format: no single MIDI file for the Bass region"
  cp "$work/playing.mid" "${midi_files[0]}"
  # The source was saved empty; bend and pedal play as recorded, as steps
  # (Ardour would draw ramps between the points of a bend by default).
  source="$(basename "${midi_files[0]}")"
  sed -i "s|\(<Source name=\"$source\"[^>]*flags=\"[^\"]*\),Empty\"|\1\"|" "$dir/session/bulta.ardour"
  sed -i "s|\(<Source name=\"$source\"[^>]*\)/>|\1><InterpolationStyle parameter=\"midi-pitch-bender-0\" style=\"Discrete\"/><InterpolationStyle parameter=\"midicc-0-64\" style=\"Discrete\"/></Source>|" "$dir/session/bulta.ardour"
  grep -q "<Source name=\"$source\"[^>]*><InterpolationStyle" "$dir/session/bulta.ardour" &&
    ! grep -q "<Source name=\"$source\"[^>]*Empty" "$dir/session/bulta.ardour" ||
    fail "$format: could not mark the Bass region's source as recorded"
  echo "$format: state $(python3 "$here/plugin-state.py" "$dir/session" "$format" \
    bendrange=12 pedal=1 basschannel=1 kickchannel=10)"
  export_session "$dir/session" "$dir/export.wav" || fail "$format: the export failed twice"
  exports+=("$format=$dir/export.wav")
  # Reopened and saved again, the project keeps the settings.
  ardour7-lua "$here/resave.lua" "$dir/session" bulta >"$dir/resave.log" 2>&1 ||
    { cat "$dir/resave.log" >&2; fail "$format: could not save the session again"; }
  resaved="$(python3 "$here/plugin-state.py" "$dir/session" "$format")"
  echo "$format: saved again $resaved"
  for setting in 'bendrange="12"' 'pedal="1"' 'basschannel="1"' 'kickchannel="10"'; do
    [[ "$resaved" == *" $setting"* ]] || { echo "ardour-test: $format: the saved project lost $setting" >&2; status=1; }
  done
done
python3 "$here/playing.py" check "${exports[@]}" || status=$?

# "HQ when rendering": the session of the first part in 4/4, with the quality
# set in the saved state as a user sets it in the setup view. Ardour's export
# must tell BULTA that it renders offline, so the export plays in HQ, its
# ducks a few samples after each beat as in HQ's offline render.
echo "=== quality: HQ when rendering"
reference quality-hq --notes "$fixtures/notes.txt" --sidechain "$fixtures/sidechain.wav" --program $program_index --quality hq
reference quality-hq-stopped --notes "$fixtures/notes.txt" --sidechain "$fixtures/sidechain.wav" --program $program_index --quality hq --stopped
reference quality-normal --notes "$fixtures/notes.txt" --sidechain "$fixtures/sidechain.wav" --program $program_index --quality normal
exports=()
for format in LV2 VST3; do
  dir="$work/quality/$format"
  make_session "$dir" "$format" "$fixtures/notes.txt" 4/4 >/dev/null
  python3 "$here/fill-region.py" "$fixtures/sidechain.wav" "$dir"/session/interchange/*/audiofiles
  echo "$format: state $(python3 "$here/plugin-state.py" "$dir/session" "$format" quality=hqrender)"
  export_session "$dir/session" "$dir/export.wav" || fail "$format: the export failed twice"
  exports+=("$format=$dir/export.wav")
done
python3 "$here/quality.py" "$work/events.json" "$work/references/quality-hq.wav" "$work/references/quality-hq-stopped.wav" \
  "$work/references/quality-normal.wav" "${exports[@]}" || status=$?

echo "ardour-test: $((SECONDS - start)) s" >&2
exit $status
