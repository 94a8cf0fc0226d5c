-- What Ardour makes of BULTA's LV2 parameters, checked in a headless session.
--
--   ardour7-lua scripts/ardour/lv2-properties.lua <new session folder>
--
-- Run it through scripts/ardour/lv2-properties.sh, which points Ardour at the
-- built bundle and enables the dummy audio backend. Each parameter reaches
-- Ardour twice: as a property (patch:writable, JUCE's) and as a control input
-- port (lv2:index 9 on, symbol = parameter ID). The script prints what
-- Ardour reads from each, and where Ardour lists the parameter, and exits
-- with 1 if
--   - a property's or a port's range, default or integer stepping is not what
--     Ardour should read from the description (Octave, Kick Note and Duck på
--     step by whole numbers; the others are continuous), a port's name is not
--     the parameter's, Duck på's port is not an enumeration with its two
--     labelled entries, or Output's port does not step by 0.1 dB;
--   - a parameter lacks its property or its port among the controls Ardour
--     offers in its generic editor and its automation menu;
--   - the values Ardour sends do not arrive: after the factory program
--     "Djuptryck 32" is loaded as a preset, the port controls must show the
--     program's values; Octave, Kick Note and Duck på are then set through
--     their property controls (Ardour sends them as atom:Int) and Cutoff and
--     Output through their port controls, and the plug-in state Ardour saves
--     must hold the program and the five values.

local uri = "https://ruvalt.audio/plugins/bulta"
local firstPort = 9 -- the first parameter's port index

-- id, name, lower, upper, default, whole numbers
local expected = {
	{ "octave", "Octave", -2, 0, -1, true },
	{ "wave", "Wave", 0, 1, 0, false },
	{ "flask", "Fläsk", 0, 1, 0.15, false },
	{ "decay", "Decay", 0, 1, 0.3, false },
	{ "material", "Material", 0, 1, 0, false },
	{ "click", "Click", 0, 1, 0.5, false },
	{ "snap", "Snap", 0, 1, 0.35, false },
	{ "cutoff", "Cutoff", 0, 1, 0.3, false },
	{ "qbite", "Q-Bite", 0, 1, 0.2, false },
	{ "duck", "Duck", 0, 1, 0.7, false },
	{ "kicknote", "Kick Note", 0, 127, 36, true },
	{ "stress", "Stress", 0, 1, 0, false },
	{ "tight", "Tight", 0, 1, 0.5, false },
	{ "ducksrc", "Duck på", 0, 1, 1, true },
	{ "output", "Output", -24, 6, 0, false },
}

-- Duck på's port is an enumeration with these entries (value, label).
local enumeration = { ducksrc = { { 0, "DUCK: KICK-NOT / SIDECHAIN" }, { 1, "DUCK: VARJE TAKTSLAG + KICK" } } }
-- Output's port steps by 0.1 dB: 301 steps over -24 .. 6.
local rangeSteps = { output = 301 }

-- The program loaded as a preset, its number in the saved state and some of
-- its values, which the port controls must show after the preset.
local preset = "Djuptryck 32"
local presetProgram = "2"
local presetValues = { { "octave", -2 }, { "decay", 0.55 }, { "cutoff", 0.2 }, { "duck", 0.85 } }
-- Values then set through the property controls (the preset's octave is -2)
-- and through the port controls, and what the saved state must hold.
local sentToProperties = { { "octave", -1 }, { "kicknote", 40 }, { "ducksrc", 0 } }
local sentToPorts = { { "cutoff", 0.8 }, { "output", -6 } }

local failures = 0
local function check (ok, what)
	if not ok then
		failures = failures + 1
		print ("FAIL", what)
	end
end

local function near (a, b, tolerance) return math.abs (a - b) < (tolerance or 1e-6) end
local function yesno (b) return b and "yes" or "no" end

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
local plugin = insert:plugin (0)

-- The controls Ardour made. A port's control is a PluginAutomation control
-- with the port's index as its id, named as Ardour describes the port:
-- "hidden" for a port it keeps out of sight (pprops:notOnGUI, JUCE's
-- freeWheeling and enabled ports), else the port's lv2:name. A property's
-- control is named "property-<property URI>" and carries the property's
-- rdfs:label. all_automatable_params () is the set Ardour offers in the
-- automation menu (the controls not flagged NotAutomatable).
local portType = ARDOUR.AutomationType.PluginAutomation
local propertyById, portById, automatable = {}, {}, {}
for parameter in controls:all_automatable_params ():iter () do
	local control = controls:automation_control (parameter, false)
	local id = control:name ():match ("^property%-" .. uri:gsub ("%p", "%%%0") .. ":(%w+)$")
	if id then
		propertyById[id] = control
	elseif parameter:type () == portType then
		automatable[parameter:id ()] = true
	end
end

-- Ports by index; n counts the control ports (inputs and outputs) the way
-- ARDOUR.LuaAPI.plugin_automation (processor, n) does.
local portN, hiddenPorts = {}, {}
do
	local n = 0
	for index = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_control (index) then
			if plugin:parameter_is_input (index) then
				portN[index] = n
				local control = controls:automation_control (Evoral.Parameter (portType, 0, index), false)
				if not control:isnil () and control:name () == "hidden" then
					hiddenPorts[#hiddenPorts + 1] = string.format ("%d %s", index, plugin:parameter_label (index))
				end
			end
			n = n + 1
		end
	end
end
for k, e in ipairs (expected) do
	local index = firstPort + k - 1
	if index < plugin:parameter_count () and plugin:parameter_is_control (index) and plugin:parameter_is_input (index) then
		local control = controls:automation_control (Evoral.Parameter (portType, 0, index), false)
		if not control:isnil () then portById[e[1]] = { control = control, index = index } end
	end
end

local function describe (d)
	return string.format ("%5g %5g %5g %-3s %-3s", d.lower, d.upper, d.normal, yesno (d.integer_step), yesno (d.enumeration))
end

print ("What Ardour reads from each parameter's property and control port: lower, upper, default, integer, enumeration;")
print ("port = lv2:index, n = its number for ARDOUR.LuaAPI.plugin_automation, step = Ardour's step for the port")
print (string.format ("%-9s | %-25s | %-4s %-3s %-25s %-7s | %s", "parameter", "property", "port", "n", "port", "step",
                      "how often Ardour lists it (generic editor, automation menu)"))
local faces = { once = 0, twice = 0, other = 0 }
for k, e in ipairs (expected) do
	local id, name, lower, upper, default, whole = table.unpack (e)
	local property, port = propertyById[id], portById[id]
	check (property ~= nil, id .. ": no property control")
	check (port ~= nil, id .. ": no control port at index " .. (firstPort + k - 1))
	local propertyText, portText, stepText, index, n = "-", "-", "-", "-", "-"
	if property then
		local d = property:desc ()
		propertyText = describe (d)
		check (near (d.lower, lower) and near (d.upper, upper) and near (d.normal, default), id .. ": property range or default")
		check (d.integer_step == whole and not d.toggled, id .. ": property integer stepping")
	end
	if port then
		local d = port.control:desc ()
		index, n = tostring (port.index), tostring (portN[port.index])
		portText = describe (d)
		stepText = string.format ("%.3g", d.integer_step and 1 or d.step)
		check (port.control:name () == name and d.label == name, id .. ": port name " .. port.control:name ())
		check (near (d.lower, lower) and near (d.upper, upper) and near (d.normal, default), id .. ": port range or default")
		check (d.integer_step == whole and not d.toggled, id .. ": port integer stepping")
		check (d.enumeration == (enumeration[id] ~= nil), id .. ": port enumeration")
		if rangeSteps[id] then
			check (d.rangesteps == rangeSteps[id] and near (d.step, (upper - lower) / (rangeSteps[id] - 1), 1e-5),
			       id .. ": port range steps " .. d.rangesteps)
		end
	end
	-- Where Ardour's windows list the parameter, by the rules they follow
	-- (read from Ardour's source, applied to what this session holds): the
	-- generic editor shows every input port not described as hidden or
	-- latency and every property not labelled hidden; a track's automation
	-- menu lists the automatable controls not described as hidden (a
	-- property by its label).
	local editor, menu = {}, {}
	if port and port.control:name () ~= "hidden" then
		editor[#editor + 1] = 'port "' .. port.control:name () .. '"'
		if automatable[port.index] then menu[#menu + 1] = 'port "' .. port.control:name () .. '"' end
	end
	if property and property:desc ().label ~= "hidden" then
		local label = property:desc ().label
		editor[#editor + 1] = 'property "' .. label .. '"'
		menu[#menu + 1] = 'property "' .. label .. '"'
	end
	check (#editor == 2 and #menu == 2, id .. ": not listed as port and property")
	local count = #editor == 1 and #menu == 1 and "once" or (#editor == 2 and #menu == 2 and "twice" or "other")
	faces[count] = faces[count] + 1
	print (string.format ("%-9s | %-25s | %-4s %-3s %-25s %-7s | %s: editor %d, menu %d (%s)", id, propertyText, index, n,
	                      portText, stepText, count, #editor, #menu, table.concat (editor, ", ")))
end

-- Scale points: Duck på's port, by value.
for id, entries in pairs (enumeration) do
	local port = portById[id]
	if port then
		-- desc_scale_points wants a descriptor it may change: the plug-in's copy.
		local _, refs = plugin:get_parameter_descriptor (port.index, ARDOUR.ParameterDescriptor ())
		local points = ARDOUR.LuaAPI.desc_scale_points (refs[2])
		local byValue, shown = {}, {}
		for label, value in pairs (points) do
			byValue[math.floor (value + 0.5)] = label
			shown[#shown + 1] = string.format ('%g = "%s"', value, label)
		end
		table.sort (shown)
		print (string.format ("%s port scale points: %s", id, table.concat (shown, ", ")))
		check (#shown == #entries, id .. ": " .. #shown .. " scale points")
		for _, entry in ipairs (entries) do
			check (byValue[entry[1]] == entry[2], string.format ('%s: scale point %d "%s"', id, entry[1], entry[2]))
		end
		if propertyById[id] then
			print (string.format ("%s property: enumeration %s (JUCE's property carries no scale points)", id,
			                      yesno (propertyById[id]:desc ().enumeration)))
		end
	end
end
print ("ports Ardour hides (not listed): " .. (#hiddenPorts > 0 and table.concat (hiddenPorts, ", ") or "none"))
print (string.format ("Ardour lists %d of %d parameters twice (port and property, same name), %d once, %d otherwise",
                      faces.twice, #expected, faces.once, faces.other))

-- The preset sets the ports; values then go out through both kinds of control.
local record = plugin:preset_by_label (preset)
check (record ~= nil and record.valid, "preset " .. preset)
if record and record.valid then plugin:load_preset (record) end
for _, sent in ipairs (presetValues) do
	local id, value = table.unpack (sent)
	local port = portById[id]
	local shown = port and port.control:get_value ()
	print (string.format ("after the preset: %-8s port %s (program %g)", id, shown and string.format ("%.6g", shown) or "-", value))
	check (shown ~= nil and near (shown, value, 1e-5), "after the preset: " .. id .. " port")
end
for _, sent in ipairs (sentToProperties) do
	local id, value = table.unpack (sent)
	if propertyById[id] then propertyById[id]:set_value (value, PBD.GroupControlDisposition.NoGroup) end
end
for _, sent in ipairs (sentToPorts) do
	local id, value = table.unpack (sent)
	if portById[id] then portById[id].control:set_value (value, PBD.GroupControlDisposition.NoGroup) end
end
-- The dummy backend runs in real time; a few blocks deliver the changes.
ARDOUR.LuaAPI.usleep (500000)
Session:save_state ("", false, false, false)

local state = savedState (sessionFolder)
check (state:find ('<BULTA program="' .. presetProgram .. '"', 1, true), "saved state: program " .. presetProgram)
for _, group in ipairs ({ { "property", sentToProperties }, { "port", sentToPorts } }) do
	local kind, list = table.unpack (group)
	for _, sent in ipairs (list) do
		local id, value = table.unpack (sent)
		local stored = tonumber (state:match ('<PARAM id="' .. id .. '" value="([^"]+)"') or "")
		print (string.format ("sent %-8s %4g through its %-8s saved %s", id, value, kind .. ",", tostring (stored)))
		check (stored ~= nil and near (stored, value, 1e-5), "saved state: " .. id)
	end
end

close_session ()
print (failures == 0 and "ok" or (failures .. " failure(s)"))
os.exit (failures == 0 and 0 or 1)
