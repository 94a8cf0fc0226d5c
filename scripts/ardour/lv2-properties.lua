-- What Ardour makes of BULTA's LV2 parameters, checked in a headless session.
--
--   ardour7-lua scripts/ardour/lv2-properties.lua <new session folder>
--
-- Run it through scripts/ardour/lv2-properties.sh, which points Ardour at the
-- built bundle and enables the dummy audio backend. It prints one line per
-- parameter and exits with 1 if
--   - a parameter's range, default or integer stepping is not what Ardour
--     should read from the description (Octave, Kick Note and Duck på step
--     by whole numbers; the others are continuous), or
--   - the values Ardour sends do not arrive: after the factory program
--     "Djuptryck 32" is loaded as a preset, Octave, Kick Note and Duck på are
--     set through Ardour's controls (Ardour sends them as atom:Int), and the
--     plug-in state Ardour saves must hold the program and the three values.

local uri = "https://ruvalt.audio/plugins/bulta"

-- id, lower, upper, default, whole numbers
local expected = {
	{ "octave", -2, 0, -1, true },
	{ "wave", 0, 1, 0, false },
	{ "flask", 0, 1, 0.15, false },
	{ "decay", 0, 1, 0.3, false },
	{ "material", 0, 1, 0, false },
	{ "click", 0, 1, 0.5, false },
	{ "snap", 0, 1, 0.35, false },
	{ "cutoff", 0, 1, 0.3, false },
	{ "qbite", 0, 1, 0.2, false },
	{ "duck", 0, 1, 0.7, false },
	{ "kicknote", 0, 127, 36, true },
	{ "stress", 0, 1, 0, false },
	{ "tight", 0, 1, 0.5, false },
	{ "ducksrc", 0, 1, 1, true },
	{ "output", -24, 6, 0, false },
}

-- Values set through Ardour's controls after the preset, and what the saved
-- state must hold for them (the preset's octave is -2).
local preset = "Djuptryck 32"
local presetProgram = "2"
local sent = { octave = -1, kicknote = 40, ducksrc = 0 }

local failures = 0
local function check (ok, what)
	if not ok then
		failures = failures + 1
		print ("FAIL", what)
	end
end

local function near (a, b) return math.abs (a - b) < 1e-6 end

-- JUCE writes its state block as "<size>.<digits>": six bits a digit, least
-- significant bit first, from its own alphabet.
local function decodeJuceBase64 (text)
	local alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
	local size, digits = text:match ("^(%d+)%.(.*)$")
	if not size then return "" end
	local bytes, pending, bits = {}, 0, 0
	for c in digits:gmatch (".") do
		local v = alphabet:find (c, 1, true)
		if v then
			pending = pending | ((v - 1) << bits)
			bits = bits + 6
			while bits >= 8 do
				bytes[#bytes + 1] = string.char (pending & 0xff)
				pending = pending >> 8
				bits = bits - 8
			end
		end
	end
	return table.concat (bytes):sub (1, tonumber (size))
end

local function readFile (path)
	local file = io.open (path)
	if not file then return "" end
	local text = file:read ("a")
	file:close ()
	return text
end

-- The plug-in state Ardour saved for BULTA's insert: the session file names
-- the insert's id and its state folder.
local function savedState (sessionFolder)
	local session = readFile (sessionFolder .. "/properties.ardour")
	local id, rest = session:match ('<Processor id="(%d+)"[^>]* type="lv2" unique%-id="' .. uri:gsub ("%p", "%%%0") .. '"(.*)$')
	local folder = rest and rest:match ('state%-dir="([^"]+)"')
	if not folder then return "" end
	local ttl = readFile (sessionFolder .. "/plugins/" .. id .. "/" .. folder .. "/state.ttl")
	local block = ttl:match ('StateString> "([^"]+)"')
	return block and decodeJuceBase64 (block) or ""
end

local sessionFolder = assert (arg[1], "usage: ardour7-lua lv2-properties.lua <new session folder>")
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (create_session (sessionFolder, "properties", 48000), "cannot create a session in " .. sessionFolder)

local route = Session:new_audio_track (1, 2, nil, 1, "BULTA", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local processor = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
if processor:isnil () then
	print ("FAIL Ardour finds no LV2 plug-in " .. uri)
	os.exit (1)
end
check (route:add_processor_by_index (processor, 0, nil, true) == 0, "the plug-in goes on a track")
local insert = processor:to_insert ()
local controls = insert:to_automatable ()

-- Ardour names a property's control "property-<property URI>".
local byId = {}
for parameter in controls:all_automatable_params ():iter () do
	local control = controls:automation_control (parameter, false)
	local id = control:name ():match ("^property%-" .. uri:gsub ("%p", "%%%0") .. ":(%w+)$")
	if id then byId[id] = control end
end

print (string.format ("%-9s %7s %7s %7s %7s %7s %s", "property", "lower", "upper", "default", "integer", "toggled", "enum"))
for _, e in ipairs (expected) do
	local id, lower, upper, default, whole = table.unpack (e)
	local control = byId[id]
	check (control ~= nil, id .. ": no control")
	if control then
		local d = control:desc ()
		print (string.format ("%-9s %7g %7g %7g %7s %7s %s", id, d.lower, d.upper, d.normal,
		                      tostring (d.integer_step), tostring (d.toggled), tostring (d.enumeration)))
		check (near (d.lower, lower) and near (d.upper, upper) and near (d.normal, default), id .. ": range or default")
		check (d.integer_step == whole and not d.toggled, id .. ": integer stepping")
	end
end

local plugin = insert:plugin (0)
local record = plugin:preset_by_label (preset)
check (record ~= nil and record.valid, "preset " .. preset)
if record and record.valid then plugin:load_preset (record) end
for id, value in pairs (sent) do
	if byId[id] then byId[id]:set_value (value, PBD.GroupControlDisposition.NoGroup) end
end
-- The dummy backend runs in real time; a few blocks deliver the changes.
ARDOUR.LuaAPI.usleep (500000)
Session:save_state ("", false, false, false)

local state = savedState (sessionFolder)
check (state:find ('<BULTA program="' .. presetProgram .. '"', 1, true), "saved state: program " .. presetProgram)
for id, value in pairs (sent) do
	local stored = tonumber (state:match ('<PARAM id="' .. id .. '" value="([^"]+)"') or "")
	print (string.format ("sent %-8s %4g, saved %s", id, value, tostring (stored)))
	check (stored ~= nil and near (stored, value), "saved state: " .. id)
end

close_session ()
print (failures == 0 and "ok" or (failures .. " failure(s)"))
os.exit (failures == 0 and 0 or 1)
