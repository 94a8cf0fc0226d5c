#!/usr/bin/env bash
# An Ardour 7 project saved with BULTA 1.2.0 must reopen and play the same
# with this build. The project (tests/data/ardour-1.2/session) holds the LV2
# on a MIDI track with the bass line, the factory program "Rostig Drone", and
# an automation lane on the Cutoff property (a sweep from 0.05 up to 0.9 and
# back): the way a user of 1.2.0 automated BULTA in Ardour, which showed the
# parameters only as properties. 1.2.0 had no control ports; this build adds
# them, and a project without port values must not hear them.
#
#   scripts/ardour/saved-session.sh [build folder]
#       exports a copy of the project with the build's BULTA.lv2 and compares
#       it sample for sample with tests/data/ardour-1.2/reference.wav, the
#       export 1.2.0 made of it; then exports it once more with the lane
#       switched off, which must differ (the lane plays).
#   scripts/ardour/saved-session.sh --make BUILD_1_2_0 [DATA FOLDER]
#       how the project and the reference were made: with the BULTA.lv2 of a
#       build of version 1.2.0 (commit 27272f0), a session from
#       make-session.lua, the lane written into the saved file by hand (Lua
#       cannot write a property lane), the 1.2.0 export as the reference.
#
# Needs Ardour 7 (ardour7-lua, ardour7-export) and python3. Ardour runs with a
# home, configuration and cache of its own and sees only the given LV2 folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
here="$PWD/scripts/ardour"
data_default="$PWD/tests/data/ardour-1.2"
uri="https://ruvalt.audio/plugins/bulta"
length=192000 # 4 s at 48 kHz
program="Rostig Drone"

fail() { echo "saved-session: $*" >&2; exit 1; }

make=0
if [ "${1:-}" = --make ]; then
  make=1
  shift
fi
build="$(realpath "${1:-${BULTA_BUILD_DIR:-build}}")"
data="$(realpath -m "${2:-$data_default}")"
lv2_dir="$build/BULTA_artefacts/Release/LV2"
[ -f "$lv2_dir/BULTA.lv2/manifest.ttl" ] || fail "no LV2 bundle in $lv2_dir"

work="$(mktemp -d "${TMPDIR:-/tmp}/bulta-saved.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config/ardour7" "$work/cache"
cat >"$work/config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
EOF
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
# No X display: the plug-in runs without one, as on a server.
export LV2_PATH="$lv2_dir" PYTHONDONTWRITEBYTECODE=1 DISPLAY=:4093

# export_session SESSION OUT: a float WAV of the session range; an export
# shorter than the range (the exporter has written only a header) is made
# again once.
export_session() {
  local session="$1" out="$2" try
  for try in 1 2; do
    rm -f "$out"
    ardour7-export -b float -o "$out" "$session" bulta >"$work/export.log" 2>&1 || true
    [ -f "$out" ] && [ "$(stat -c %s "$out")" -ge $((length * 8)) ] && return 0
    echo "saved-session: export $try of $session is short" >&2
  done
  cat "$work/export.log" >&2
  return 1
}

# same A B: "same" when the two WAVs hold the same samples, else the first
# sample that differs and the largest difference.
compare() {
  python3 - "$1" "$2" <<'EOF'
import struct, sys, wave

def samples(path):
    # Ardour writes WAVE_FORMAT_IEEE_FLOAT, which the wave module refuses:
    # find the data chunk by hand.
    raw = open(path, "rb").read()
    pos = 12
    while pos + 8 <= len(raw):
        tag, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        if tag == b"data":
            body = raw[pos + 8:pos + 8 + size]
            return struct.unpack("<%df" % (len(body) // 4), body)
        pos += 8 + size + (size & 1)
    sys.exit("no data chunk in " + path)

a, b = samples(sys.argv[1]), samples(sys.argv[2])
n = min(len(a), len(b))
diffs = [i for i in range(n) if a[i] != b[i]]
if len(a) == len(b) and not diffs:
    print("same (%d samples)" % len(a))
else:
    worst = max((abs(a[i] - b[i]) for i in diffs), default=0.0)
    print("differ (%d and %d samples, %d differ, first at frame %s, largest %.3g)"
          % (len(a), len(b), len(diffs), diffs[0] // 2 if diffs else "-", worst))
EOF
}

# The lane: switched to Play, or off (its points stay).
lane_state() {
  sed -i "s|\(automation-id=\"property-$uri:cutoff\"[^>]*state=\"\)[A-Za-z]*\"|\1$1\"|" "$2"
  grep -q "automation-id=\"property-$uri:cutoff\"[^>]*state=\"$1\"" "$2" || fail "no Cutoff lane in $2"
}

if [ "$make" = 1 ]; then
  python3 "$here/fixtures.py" "$work/fixtures" >/dev/null
  ardour7-lua "$here/make-session.lua" "$work/session" bulta LV2 "$uri" \
    "$work/fixtures/notes.txt" "$program" "$length" >"$work/make.log" 2>&1 ||
    { cat "$work/make.log" >&2; fail "could not make the session"; }
  grep "^plug-in\|^notes\|^program" "$work/make.log"
  file="$work/session/bulta.ardour"
  sed -i 's/name="range1" \(start="a0" end="a[0-9]*"\) flags="IsRangeMarker"/name="session" \1 flags="IsSessionRange"/' "$file"
  # A sweep in audio time (Ardour counts 282240000 superclock ticks a
  # second): 0.05 at the start, 0.9 after 2 s, 0.2 at the end.
  sed -i "s|<AutomationList automation-id=\"property-$uri:cutoff\"\([^>]*\) time-domain=\"[A-Za-z]*\" state=\"Off\"/>|<AutomationList automation-id=\"property-$uri:cutoff\"\1 time-domain=\"AudioTime\" state=\"Play\">\n<events>a0 0.05\na564480000 0.9\na1128960000 0.2\n</events>\n</AutomationList>|" "$file"
  lane_state Play "$file"
  export_session "$work/session" "$work/reference.wav" || fail "the export failed twice"
  cp -r "$work/session" "$work/off"
  lane_state Off "$work/off/bulta.ardour"
  export_session "$work/off" "$work/off.wav" || fail "the export failed twice"
  [[ "$(compare "$work/reference.wav" "$work/off.wav")" == differ* ]] || fail "the lane does not play in the build that made it"
  rm -rf "$data"
  mkdir -p "$data/session"
  (cd "$work/session" && cp -r bulta.ardour interchange plugins "$data/session/")
  cp "$work/reference.wav" "$data/reference.wav"
  echo "saved-session: made $data"
  exit 0
fi

[ -f "$data/session/bulta.ardour" ] && [ -f "$data/reference.wav" ] || fail "no saved project in $data"
cp -r "$data/session" "$work/session"
export_session "$work/session" "$work/export.wav" || fail "the export failed twice"
result="$(compare "$data/reference.wav" "$work/export.wav")"
if [[ "$result" != same* ]]; then
  # An export Ardour shifted under load is made once more before it counts.
  echo "saved-session: the export $result from 1.2.0's; exporting again" >&2
  export_session "$work/session" "$work/export.wav" || fail "the export failed twice"
  result="$(compare "$data/reference.wav" "$work/export.wav")"
fi
echo "saved-session: the 1.2.0 project with this build: $result from 1.2.0's export"
status=0
[[ "$result" == same* ]] || status=1
lane_state Off "$work/session/bulta.ardour"
export_session "$work/session" "$work/off.wav" || fail "the export failed twice"
without="$(compare "$data/reference.wav" "$work/off.wav")"
echo "saved-session: without the Cutoff lane: $without"
[[ "$without" == differ* ]] || { echo "saved-session: the lane did not play" >&2; status=1; }
exit $status
