-- Builds the session that scripts/ardour-test.sh exports: a MIDI track
-- "Bass" with the plug-in, holding one MIDI region with the note list, and a
-- stereo audio track "Kick" whose region feeds the plug-in's sidechain input
-- only (it has no path to the master bus). The factory program is chosen by
-- its name, a range marker 0 .. length is added, and the session is saved.
-- Ardour's Lua cannot add the session range itself (ardour7-export renders
-- that range): the caller turns the marker into it in the saved file.
--
-- ardour7-lua make-session.lua DIR NAME FORMAT PLUGIN NOTES PROGRAM LENGTH [METRE]
--   FORMAT  LV2 or VST3
--   PLUGIN  the LV2 URI, or the VST3 module path the plug-in must come from
--   NOTES   "sample note velocity on|off" lines
--   PROGRAM the factory program's name
--   LENGTH  session length in samples
--   METRE   the time signature from the start, e.g. 6/8 (default 4/4); the
--           tempo stays 120 quarter notes a minute
-- The Kick region is silent here: the caller writes the bursts into its
-- files before the session is loaded again.

local dir, name, format, plugin, notes_file, program, length, metre =
	arg[1], arg[2], arg[3], arg[4], arg[5], arg[6], tonumber (arg[7]), arg[8] or "4/4"

local function fail (message)
	print ("make-session: " .. message)
	os.exit (1)
end

local rate = 48000
if not create_session (dir, name, rate) then fail ("cannot create the session in " .. dir) end

do
	local divisions, note = metre:match ("^(%d+)/(%d+)$")
	if not divisions then fail ("no metre in " .. metre) end
	local map = Temporal.TempoMap.write_copy ()
	map:set_meter (Temporal.Meter (tonumber (divisions), tonumber (note)), Temporal.timepos_t (0))
	Temporal.TempoMap.update (map)
	print ("metre", metre)
end

-- The plug-in, from the bundle under test only.
local kind = format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
local info = nil
for p in ARDOUR.LuaAPI.list_plugins ():iter () do
	if p.type == kind and (p.unique_id == plugin or p.path == plugin) then info = p end
end
if not info then fail ("no " .. format .. " plug-in " .. plugin .. " among Ardour's plug-ins") end
print ("plug-in", info.name, info.unique_id, info.path)

-- A stereo output for the plug-in's stereo output. Strict I/O would keep
-- the track's output at its one MIDI port.
local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
local stereo = ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2)
local bass = Session:new_midi_track (midi, stereo, false, info, nil, nil, 1, "Bass",
	ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local insert = bass:nth_plugin (0):to_insert ()
if insert:isnil () then fail ("the plug-in was not inserted") end
bass:input ():disconnect_all (nil) -- nothing but the region plays it
if bass:n_outputs ():n_audio () ~= 2 then fail ("the track has no stereo output") end

local kick = Session:new_audio_track (2, 2, nil, 1, "Kick",
	ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()

-- Regions: Ardour writes an empty source and region for each track when it
-- bounces an empty range; the notes go into the MIDI one.
local itt = ARDOUR.InterThreadInfo ()
local start, stop = Temporal.timepos_t (0), Temporal.timepos_t (length)
local regions = {}
for _, track in ipairs ({ bass, kick }) do
	local region = track:bounce_range (0, length, itt, ARDOUR.LuaAPI.nil_proc (), false, track:name (), false)
	if region:isnil () then fail ("no region for " .. track:name ()) end
	track:playlist ():add_region (region, start, 1, false)
	regions[track:name ()] = region
end

-- Notes: positions in samples become beats and ticks at the session's
-- 120 BPM (two beats a second); the note lists place them on whole ticks.
local ticks_per_sample = Temporal.ticks_per_beat * 2 / rate
local function beats (sample)
	local t = math.floor (sample * ticks_per_sample + 0.5)
	return Temporal.Beats (t // Temporal.ticks_per_beat, t % Temporal.ticks_per_beat)
end
local open, list = {}, {}
for line in io.lines (notes_file) do
	local s, n, v, what = line:match ("^(%d+)%s+(%d+)%s+(%d+)%s+(%a+)")
	if s then
		s, n, v = tonumber (s), tonumber (n), tonumber (v)
		if what == "on" then open[n] = { s, v }
		elseif open[n] then
			table.insert (list, { open[n][1], s, n, open[n][2] })
			open[n] = nil
		end
	end
end
local model = regions.Bass:to_midiregion ():midi_source (0):model ()
local diff = model:new_note_diff_command ("notes")
for _, e in ipairs (list) do
	local on, off = beats (e[1]), beats (e[2])
	diff:add (ARDOUR.LuaAPI.new_noteptr (0, on, off - on, e[3], e[4]))
end
model:apply_command (Session, diff)
print ("notes", #list, "in the region:", ARDOUR.LuaAPI.note_list (model):size ())

-- Sidechain: the Kick track's outputs go to the plug-in's sidechain input
-- and nowhere else.
if not bass:add_sidechain (bass:nth_plugin (0)) then fail ("no sidechain input") end
local sidechain = insert:sidechain_input ()
kick:output ():disconnect_all (nil)
for c = 0, 1 do
	kick:output ():audio (c):connect (sidechain:audio (c):name ())
end

-- The factory program.
local p = insert:plugin (0)
local preset = p:preset_by_label (program)
if not preset then fail ("no program " .. program) end
if not p:load_preset (preset) then fail ("cannot load program " .. program) end
print ("program", preset.label, preset.uri)

Session:locations ():add_range (start, stop)
Session:save_state ("", false, false, false, false, false)
close_session ()
