#!/usr/bin/env bash
# Runs BULTA.lv2 with its own UI in a real LV2 host, jalv (GTK 3), headless,
# and checks that the host's control ports follow the editor. An LV2 plug-in
# cannot write its input ports, so the bundle's UI writes the values the
# plug-in reports (the editor, programs, undo) through the host's port write
# function (processor/Lv2Entry.cpp). On a virtual X display and a private
# JACK server with the dummy driver, jalv starts the plug-in with a port value
# of its own (cutoff at 0.64) and opens the editor; then
#
#  - before anybody touches the editor, the UI writes no port: the host's
#    value is not written back;
#  - the first factory preset of jalv's Presets menu is loaded (the host sets
#    the ports and the program): the UI writes each port at most once, and
#    only with the program's value, and the parameters end at those values;
#  - the mouse wheel moves the Cutoff knob three steps up (xdotool, each step
#    after the UI's write of the one before): the UI writes cutoff's port
#    (16), and only it, once a step, with the preset's value plus 0.02, 0.04
#    and 0.06, and the parameter ends there;
#  - jalv saves a preset from its menu: its ports hold the loaded preset's
#    values, the description's defaults for the ports the preset leaves, and
#    cutoff the wheel's value;
#  - the editor saves a sound of its own: a click on the sound selector's
#    actions button ("…") and on the first item of its menu, "Spara ljud…"
#    (Save sound…), opens the save dialog in the panel; its name, with a space
#    and an "ö", typed with xdotool into the plug-in's window and Return, must
#    give a preset file of that name in the presets folder (under
#    XDG_DATA_HOME, in the temporary folder) with the sound's values, cutoff
#    at the wheel's; the UI writes no port;
#  - the wheel moves cutoff two steps more, and the sound is chosen again
#    from the selector's menu (a click on the box, Return on the sound shown):
#    the UI writes cutoff's port back to the preset's value, and only the
#    preset's values;
#  - after each step nothing more happens for three seconds (no endless
#    writes between the host and the plug-in), and jalv ends cleanly.
#
#   scripts/jalv-ui-test.sh [build folder]    (default: $BULTA_BUILD_DIR or build)
#
# jalv 1.6.6 prints with -d (dump) the atom messages between the plug-in and
# its UI, among them the plug-in's patch:Sets, but not the UI's writes of
# control ports: those are logged by scripts/jalv-ui/write-log.c, preloaded
# into jalv, where suil hands the host's write function to the UI.
# scripts/jalv-ui/check.py reads the records; scripts/jalv-ui/screen.py
# reads the screen, to wait for the menus and dialogs the editor draws.
# Between jalv's preset and the editor's comes a quick run of eight wheel
# steps, 35 ms apart (faster than the UI's idle calls): the knob must end
# eight steps up, every step written once (BULTA_JALV_FAST_WHEEL=0 leaves it
# out). The X display has a Swedish keyboard layout (setxkbmap), so that "ö"
# has a key of its own. Needs the Debian packages jalv, jackd2, xvfb (with
# x11-xkb-utils), xdotool and x11-utils, a C compiler and python3. jalv runs
# with a home, settings and data (the editor's presets) of its own in a
# temporary folder and finds plug-ins only in the build; everything the
# script starts is stopped when it ends. BULTA_KEEP_JALV_DIR=1 keeps that
# folder (the records, and a screenshot when ImageMagick is there).
set -euo pipefail
cd "$(dirname "$0")/.."
here="$PWD/scripts/jalv-ui"
start=$SECONDS

build="$(realpath "${1:-${BULTA_BUILD_DIR:-build}}")"
lv2_dir="$build/BULTA_artefacts/Release/LV2"
bundle="$lv2_dir/BULTA.lv2"
lv2_uri="https://ruvalt.audio/plugins/bulta"
knob=cutoff     # the knob the mouse wheel moves
knob_value=0.64 # its port's value when jalv starts
wheel_step=0.02 # a wheel step of a knob (editor/KnobSlider.h), of the range 0..1
wheel_steps=3
quiet_seconds=3 # how long nothing may happen after each step
# The Cutoff knob's centre in the editor's own 980 x 460 coordinates
# (editor/BultaPanel.cpp: the Body section's first knob).
knob_x=690 knob_y=172
# The header's sound selector (editor/LjudVal.cpp), in the same coordinates:
# the centres of the actions button "…", of the first item of its menu,
# "Spara ljud…", which opens right under it, and of the menu box.
actions_x=648 actions_y=29
save_item_x=700 save_item_y=48
box_x=816 box_y=29
sound_name="Tung bas ö" # typed into the save dialog

fail() {
  echo "jalv-ui-test: $*" >&2
  exit 1
}

for tool in jalv.gtk3 jackd jack_wait Xvfb setxkbmap xdotool xwininfo python3 cc stdbuf; do
  command -v "$tool" >/dev/null || fail "$tool is missing (Debian: jalv, jackd2, xvfb, x11-xkb-utils, xdotool, x11-utils, python3, build-essential)"
done
if [ ! -f "$bundle/manifest.ttl" ] || [ ! -f "$bundle/dsp.ttl" ]; then fail "no LV2 bundle in $lv2_dir"; fi

work="$(mktemp -d "${TMPDIR:-/tmp}/bulta-jalv.XXXXXX")"
mkdir -p "$work/home" "$work/config" "$work/cache" "$work/data"
pids=()
cleanup() {
  local pid
  if [ "${BULTA_KEEP_JALV_DIR:-0}" = 1 ] && [ -n "${own_display:-}" ] && command -v import >/dev/null; then
    import -window root "$work/screen.png" 2>/dev/null || true
  fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # What JACK leaves in shared memory under the private server's name.
  [ -z "${jack_server:-}" ] || rm -f /dev/shm/jack_sem.*_"$jack_server"_* /dev/shm/jack_"$jack_server"_*
  if [ "${BULTA_KEEP_JALV_DIR:-0}" = 1 ]; then
    echo "jalv-ui-test: working folder $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work" NO_AT_BRIDGE=1 GDK_BACKEND=x11 GSETTINGS_BACKEND=memory
export LV2_PATH="$lv2_dir"
export PYTHONDONTWRITEBYTECODE=1 # no bytecode beside the scripts

check() { python3 "$here/check.py" "$@"; }
port="$(check port "$bundle/dsp.ttl" "$knob")"

cc -shared -fPIC -O2 -o "$work/write-log.so" "$here/write-log.c" -ldl || fail "could not build write-log.so"

# now_ms: milliseconds, for waits finer than $SECONDS.
now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }

# poll SECONDS COMMAND...: until the command succeeds, at most SECONDS.
poll() {
  local deadline=$(($(now_ms) + $1 * 1000))
  shift
  until "$@"; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# A private JACK server with the dummy driver, and nothing started on demand.
# One fixed server name: JACK keeps eight server names for a user and frees
# a killed server's name only when a server of that name starts again, so
# names of their own would fill the table; runs take turns through a lock.
exec {lock_fd}>/tmp/bulta-jalv-ui-test.lock
flock -w 600 "$lock_fd" || fail "another run holds /tmp/bulta-jalv-ui-test.lock"
jack_server="bulta-jalv-ui"
export JACK_DEFAULT_SERVER="$jack_server" JACK_NO_START_SERVER=1
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
pids+=("$!")
jack_wait -w -t 30 -s "$JACK_DEFAULT_SERVER" >/dev/null 2>&1 ||
  { cat "$work/jackd.log" >&2; fail "the JACK server $JACK_DEFAULT_SERVER did not start"; }

# A virtual X display: Xvfb picks a free one and tells its number. It keeps
# its settings when its last client leaves (-noreset), so that the keyboard
# layout set below is still there when jalv connects.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=("$!")
poll 30 test -s "$work/display" || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
own_display=":$(head -n1 "$work/display")"
export DISPLAY="$own_display"
# A Swedish keyboard, as the sound's name has an "ö". With the default US
# layout xdotool would lend the letter a spare key code for each press and
# take it back at once, and the plug-in, which reads the X events in batches
# at its idle calls, would look the key up after it was taken back and get
# nothing. The layout is set before jalv starts, so the plug-in reads it
# with its first key. The other keys the script types (letters, space, Down,
# Return) are the same in both layouts.
if ! { setxkbmap -layout se 2>"$work/setxkbmap.err" && setxkbmap -query | grep -Eq "^layout: +se$"; }; then
  cat "$work/setxkbmap.err" >&2
  fail "the Swedish keyboard layout could not be set on $DISPLAY"
fi

writes="$work/writes.log" out="$work/jalv.out"
: >"$writes"
: >"$out"
# jalv prints line by line (stdbuf) so that its output can be followed.
BULTA_UI_WRITE_LOG="$writes" LD_PRELOAD="$work/write-log.so" \
  stdbuf -oL jalv.gtk3 -d -c "$knob=$knob_value" "$lv2_uri" >"$out" 2>"$work/jalv.err" &
jalv=$!
pids+=("$jalv")

running() { kill -0 "$jalv" 2>/dev/null || { cat "$work/jalv.err" >&2; fail "jalv has stopped"; }; }
lines() { wc -l <"$1"; }
count_writes() { grep -c "^write" "$writes" || true; }
count_sets() { grep -c "bulta:$knob>" "$out" || true; }

# The editor: the deepest window of the editor's proportions (any zoom),
# as "x y width window" on the screen.
editor_geometry() {
  xwininfo -root -tree 2>/dev/null |
    awk '{ if (match($0, /[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+$/)) {
             split(substr($0, RSTART, RLENGTH), f, /[x+ ]+/)
             if (f[1] * 460 == f[2] * 980 && f[1] >= 490) g = f[5] " " f[6] " " f[1] " " $1 } }
         END { if (g != "") print g; else exit 1 }'
}
editor_shown() { running && editor_geometry >/dev/null; }
poll 40 editor_shown || fail "the editor did not open (jalv: $(tr '\n' ' ' <"$work/jalv.err"))"
grep -q "^host" "$writes" || fail "the port-write log is not in place (was jalv's suil_host_new preloaded?)"
# jalv lays its window out after the editor is shown (its menu bar comes in
# above it), so the editor may still move: its place is taken once it has
# stayed the same for a second, and read again for every point the script
# points at, so that a late move cannot send a click to another control.
stable_geometry() {
  local before
  before="$(editor_geometry)" || return 1
  sleep 1
  [ "$(editor_geometry)" = "$before" ]
}
poll 20 stable_geometry || fail "the editor kept moving on the screen ($(editor_geometry))"
read -r _ _ ew editor_window < <(editor_geometry)
# at X Y: the screen position of the point X Y of the editor's own 980 x 460,
# where the editor is now.
at() {
  local ex ey
  read -r ex ey _ < <(editor_geometry)
  echo "$((ex + $1 * ew / 980)) $((ey + $2 * ew / 980))"
}

# settle: until neither record has changed for $quiet_seconds (at most 30 s).
settle() {
  local deadline=$(($(now_ms) + 30000)) last="" since now state
  since=$(now_ms)
  while :; do
    running
    state="$(stat -c %s "$writes" "$out" | tr '\n' ' ')"
    now=$(now_ms)
    if [ "$state" != "$last" ]; then
      last=$state
      since=$now
    elif [ $((now - since)) -ge $((quiet_seconds * 1000)) ]; then
      return 0
    fi
    [ "$now" -lt "$deadline" ] || fail "$1: the host and the plug-in did not come to rest in 30 s (endless writes?)"
    sleep 0.1
  done
}

settle "opening the editor"
echo "jalv opened the editor with $knob (port $port) at $knob_value"
check none "$writes" 0

# menu ITEM: chooses the ITEMth entry of jalv's Presets menu with the keyboard
# once the menu is open. The menu bar lies above the editor; "Presets" is its
# second menu.
menus() { xdotool search --onlyvisible --class "jalv" 2>/dev/null | wc -l; }
menu() {
  local shown keys=()
  shown=$(menus)
  menu_open() { [ "$(menus)" -gt "$shown" ]; }
  local ey
  read -r _ ey _ < <(editor_geometry)
  xdotool mousemove "$((tx + 70))" "$(((ty + ey) / 2))" click 1
  poll 20 menu_open || fail "jalv's Presets menu did not open"
  sleep 0.3
  for _ in $(seq "$1"); do keys+=(Down); done
  xdotool key --delay 150 "${keys[@]}" Return
}
top="$(xdotool search --onlyvisible --name "^BULTA" | head -n1)"
[ -n "$top" ] || fail "jalv's window was not found"
title() { xdotool getwindowname "$top" 2>/dev/null; }
read -r tx ty < <(xwininfo -id "$top" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }')

# The host: the first factory preset of the menu (after "Save Preset..." and
# "Delete Current Preset..."). jalv shows its name in the window's title.
w=$(lines "$writes") o=$(lines "$out")
menu 3
preset_loaded() { running && title | grep -q "^BULTA - "; }
poll 20 preset_loaded || fail "no preset loaded (jalv's title: $(title))"
label="$(title)"
label="${label#BULTA - }"
settle "the preset $label"
echo "jalv loaded the factory preset $label"
check preset "$writes" "$w" "$out" "$o" "$bundle/dsp.ttl" "$bundle/manifest.ttl" "$label"

# wheel STEPS: the mouse wheel on the knob, STEPS steps up, each after the
# UI's write of the one before.
wrote() { running && [ "$(count_writes)" -ge "$1" ]; }
wheel() {
  local step written
  read -r x y < <(at "$knob_x" "$knob_y")
  xdotool mousemove "$x" "$y"
  sleep 0.3
  written=$(count_writes)
  for step in $(seq "$1"); do
    xdotool click 4
    poll 20 wrote $((written + step)) ||
      fail "wheel step $step on $knob: no port written in 20 s ($(count_sets) patch:Sets of $knob so far)"
  done
}
# up FROM STEPS: the knob's value STEPS wheel steps up from FROM.
up() { python3 -c "print(repr(round($1 + $2 * $wheel_step, 6)))"; }

# The user: the mouse wheel on the knob.
origin="$(check preset-value "$bundle/manifest.ttl" "$label" "$knob")"
w=$(lines "$writes") o=$(lines "$out")
wheel "$wheel_steps"
settle "the wheel on $knob"
final="$(up "$origin" "$wheel_steps")"
echo "the mouse wheel moved $knob $wheel_steps steps up from $origin"
check wheel "$writes" "$w" "$out" "$o" "$bundle/dsp.ttl" "$knob" "$origin" "$wheel_step" "$wheel_steps"

# jalv's own record of its ports: a preset saved from its menu ("Save
# Preset...", a file dialog: the name, then Save).
mkdir -p "$HOME/.lv2"
menu 1
dialog() { running && xdotool search --onlyvisible --name "^Save Preset$" >/dev/null 2>&1; }
poll 20 dialog || fail "jalv's Save Preset dialog did not open"
sleep 1
xdotool search --onlyvisible --name "^Save Preset$" windowfocus --sync
xdotool type --delay 50 jalvui
# Return in the name's field saves (once the dialog has shown ~/.lv2).
saved() { running && [ -n "$(find "$HOME" -name jalvui.ttl -size +0 2>/dev/null)" ]; }
for _ in 1 2 3 4; do
  sleep 0.5
  dialog && xdotool search --onlyvisible --name "^Save Preset$" windowfocus --sync key Return
  ! poll 5 saved || break
done
saved || fail "jalv saved no preset"
settle "saving a preset"
echo "jalv saved its ports in a preset"
check saved "$(find "$HOME" -name jalvui.ttl | head -n1)" "$bundle/dsp.ttl" "$bundle/manifest.ttl" "$label" "$knob" "$final"

# A quick run of the wheel: the steps faster than the UI's idle calls.
now=$final # the knob's value
if [ "${BULTA_JALV_FAST_WHEEL:-1}" = 1 ]; then
  w=$(lines "$writes") o=$(lines "$out")
  read -r x y < <(at "$knob_x" "$knob_y")
  xdotool mousemove "$x" "$y"
  sleep 0.3
  xdotool click --repeat 8 --delay 35 4
  settle "a quick wheel run on $knob"
  echo "the mouse wheel moved $knob 8 steps up from $final, 35 ms apart"
  check wheel "$writes" "$w" "$out" "$o" "$bundle/dsp.ttl" "$knob" "$final" "$wheel_step" 8 fast
  now="$(up "$final" 8)"
fi

# hex ID: a window's id as xwininfo shows it.
hex() { printf '0x%x' "$1"; }
# shot X Y WIDTH HEIGHT...: a digest of each of those parts of the editor
# (its own coordinates) as the screen shows it, one a line. What the editor
# draws in its own window (its menus may be drawn there, its dialogs are) is
# waited for so.
shot() {
  local rectangles=() sx sy
  while [ $# -ge 4 ]; do
    read -r sx sy < <(at "$1" "$2")
    rectangles+=("$sx" "$sy" $(($3 * ew / 980)) $(($4 * ew / 980)))
    shift 4
  done
  python3 -S "$here/screen.py" "${rectangles[@]}"
}
# changed DIGEST X Y WIDTH HEIGHT: the part no longer shows as DIGEST.
changed() { running && [ "$(shot "$2" "$3" "$4" "$5")" != "$1" ]; }

# The editor's own preset, saved as most people would: a click on the
# actions button "…", a click on "Spara ljud…", the name typed and Return.
# The menu opens under the button and the dialog over the panel; each is
# waited for on the screen. If the menu is a window of its own, it takes
# the X keyboard focus when it is clicked and the plug-in's window gets it
# back when it closes: the dialog, which opens as the menu closes, must
# still get the keys. xdotool sends them as a keyboard would, to the window
# with the X focus.
presets="$XDG_DATA_HOME/Ruvalt AUDIO/BULTA/Presets"
preset_file="$presets/$sound_name.bultapreset"
menu_area=(636 38 148 120) dialog_area=(300 178 380 154)
w=$(lines "$writes") o=$(lines "$out")
{ read -r under_menu; read -r under_dialog; } < <(shot "${menu_area[@]}" "${dialog_area[@]}")
[ -n "$under_dialog" ] || fail "the screen could not be read"
read -r x y < <(at "$actions_x" "$actions_y")
xdotool mousemove "$x" "$y" click 1
poll 20 changed "$under_menu" "${menu_area[@]}" || fail "the sound selector's actions menu did not open"
# The menu drawn in full: its part of the screen the same twice, 200 ms apart.
drawn() {
  local before
  before="$(shot "${menu_area[@]}")"
  sleep 0.2
  [ "$before" != "$under_menu" ] && [ "$(shot "${menu_area[@]}")" = "$before" ]
}
poll 20 drawn || fail "the sound selector's actions menu never settled on the screen"
sleep 0.3 # JUCE's menus take no click in their first 250 ms (the opening click's release)
# The item is pointed at first, then clicked: JUCE's menu follows the mouse on
# a timer, and a click that comes before it noticed the item can go unheard
# on a busy machine. Such a click leaves the menu open; it is clicked again.
read -r x y < <(at "$save_item_x" "$save_item_y")
xdotool mousemove "$x" "$y"
opened=false
for attempt in 1 2 3; do
  sleep 0.3
  xdotool click 1
  if poll 5 changed "$under_dialog" "${dialog_area[@]}"; then
    opened=true
    break
  fi
  changed "$under_menu" "${menu_area[@]}" || break # the menu closed without opening it
  echo "  the click on \"Spara ljud…\" went unheard (attempt $attempt); clicking again"
done
$opened || fail "\"Spara ljud…\" opened no dialog over the panel"
xdotool type --delay 50 "$sound_name"
xdotool key Return
saved_own() { running && [ -s "$preset_file" ]; }
if ! poll 10 saved_own; then
  there="$(find "$presets" -mindepth 1 -maxdepth 1 -printf '"%f" ' 2>/dev/null || true)"
  focus="$(hex "$(xdotool getwindowfocus 2>/dev/null || echo 0)")"
  fail "typing \"$sound_name\" and Return in the save dialog saved no \"$sound_name.bultapreset\" in 10 s" \
    "(presets folder: ${there:-empty}); the X keyboard focus is on window $focus, the plug-in's window is" \
    "$editor_window: if they are the same, the keys reached the plug-in, but not all of them its name field"
fi
settle "saving the sound \"$sound_name\""
echo "the editor saved its sound as \"$sound_name\" (the name typed in its save dialog)"
check none "$writes" "$w"
check user-preset "$preset_file" "$sound_name" "$bundle/dsp.ttl" "$bundle/manifest.ttl" "$label" "$knob" "$now"

# A change, then the saved sound chosen again from the selector's menu: a
# click on the box, and Return on the item of the sound shown, which the
# menu opens on.
w=$(lines "$writes") o=$(lines "$out")
wheel 2
settle "the wheel on $knob after saving"
echo "the mouse wheel moved $knob 2 steps up from $now"
check wheel "$writes" "$w" "$out" "$o" "$bundle/dsp.ttl" "$knob" "$now" "$wheel_step" 2
moved="$(up "$now" 2)"
list_area=(692 46 248 240) # under the box, where its menu opens
w=$(lines "$writes") o=$(lines "$out") written=$(count_writes)
under_list="$(shot "${list_area[@]}")"
read -r x y < <(at "$box_x" "$box_y")
xdotool mousemove "$x" "$y" click 1
poll 20 changed "$under_list" "${list_area[@]}" || fail "the sound selector's menu did not open"
xdotool key Return
poll 10 wrote $((written + 1)) ||
  fail "choosing \"$sound_name\" in the sound selector's menu loaded nothing: no port written in 10 s," \
    "$knob stays at $moved"
settle "loading \"$sound_name\""
echo "the sound selector's menu loaded \"$sound_name\" again"
check user-load "$writes" "$w" "$out" "$o" "$bundle/dsp.ttl" "$preset_file" "$knob" "$moved"

# jalv closes the UI and the plug-in and ends by itself.
ended() { ! kill -0 "$jalv" 2>/dev/null; }
kill -TERM "$jalv"
poll 20 ended || fail "jalv did not end within 20 s of SIGTERM"
status=0
wait "$jalv" || status=$?
[ "$status" = 0 ] || { tail -n 20 "$work/jalv.err" >&2; fail "jalv ended with status $status"; }
echo "jalv-ui-test: passed in $((SECONDS - start)) s"
