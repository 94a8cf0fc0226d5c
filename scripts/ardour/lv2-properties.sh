#!/bin/sh
# Checks what Ardour 7 reads from the built BULTA.lv2's parameters, each a
# property and a control port, prints where Ardour lists them (once or
# twice), and checks that the values it sends through either and the presets
# it loads reach the plug-in (see lv2-properties.lua). Needs the Debian
# package ardour (ardour7-lua).
#
#   scripts/ardour/lv2-properties.sh [build folder]
#
# The build folder defaults to $BULTA_BUILD_DIR, else "build". Ardour sees
# only the build's LV2 folder (LV2_PATH), not a copy in ~/.lv2, and runs with
# a settings folder of its own in which the dummy audio backend is enabled.
set -eu

build=${1:-${BULTA_BUILD_DIR:-build}}
lv2_folder="$build/BULTA_artefacts/Release/LV2"
if [ ! -f "$lv2_folder/BULTA.lv2/dsp.ttl" ]; then
    echo "lv2-properties: no BULTA.lv2 in $lv2_folder" >&2
    exit 2
fi
lv2_folder=$(cd "$lv2_folder" && pwd)
script=$(cd "$(dirname "$0")" && pwd)/lv2-properties.lua

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config/ardour7"
cat > "$work/config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
EOF

# Without a DISPLAY the plug-in's windowing opens ":0.0" when there is one,
# and the process dies with an X server another test shuts down: a display
# that does not exist keeps it headless.
DISPLAY=:4093 LV2_PATH="$lv2_folder" XDG_CONFIG_HOME="$work/config" ardour7-lua "$script" "$work/session"
