-- Puts an automation lane on one parameter of the plug-in on the track "Bass"
-- of a saved session (made by make-session.lua) and saves the session again.
--
-- ardour7-lua port-automation.lua DIR NAME PARAMETER STATE POINT...
--   PARAMETER  the parameter's name among the plug-in's control inputs, e.g.
--              Cutoff: for an LV2 its control port (lv2:name), for a VST3
--              its parameter
--   STATE      the lane's automation state: Play, or Off (a lane that does
--              not play)
--   POINT      "sample:value", the value in the parameter's own range; the
--              lane of a plug-in on a MIDI track keeps its points in beat
--              time, on whole ticks (12.5 samples at 48 kHz and 120 BPM)
--
-- The lane is the control's automation list, reached as a script in Ardour
-- reaches it: ARDOUR.LuaAPI.plugin_automation (processor, n), n counting the
-- plug-in's control ports or parameters (inputs and outputs). The points are
-- joined by Ardour's default interpolation for the parameter (linear for a
-- continuous one). Prints the parameter's place, the points as the list
-- holds them, the state, and how many of the insert's automatable controls
-- carry the parameter's name (an LV2 property of the same name is one more).

local dir, name, parameter, state = arg[1], arg[2], arg[3], arg[4]

local function fail (message)
	print ("port-automation: " .. message)
	os.exit (1)
end

local points = {}
for i = 5, #arg do
	local sample, value = arg[i]:match ("^(%d+):([-%d.eE]+)$")
	if not sample then fail ("not a point: " .. arg[i]) end
	points[#points + 1] = { tonumber (sample), tonumber (value) }
end
if #points == 0 then fail ("no points") end
local states = { Play = ARDOUR.AutoState.Play, Off = ARDOUR.AutoState.Off }
if not states[state] then fail ("no automation state " .. tostring (state)) end

if not load_session (dir, name) then fail ("cannot open the session in " .. dir) end

local route = Session:route_by_name ("Bass")
if route:isnil () then fail ("no track Bass") end
local processor = route:nth_plugin (0)
if processor:isnil () then fail ("no plug-in on the track Bass") end
local insert = processor:to_insert ()
local plugin = insert:plugin (0)

-- The parameter among the control inputs, and its n for plugin_automation.
local index, n = nil, nil
do
	local count = 0
	for j = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_control (j) then
			if index == nil and plugin:parameter_is_input (j) and plugin:parameter_label (j) == parameter then
				index, n = j, count
			end
			count = count + 1
		end
	end
end
if not index then fail ("no control input " .. parameter .. " on " .. plugin:name ()) end

local list, _, descriptor = ARDOUR.LuaAPI.plugin_automation (processor, n)
if list:isnil () then fail ("no automation list for " .. parameter) end
local control = insert:to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, index), false)
if control:isnil () then fail ("no control for " .. parameter) end

list:clear_list ()
for _, p in ipairs (points) do
	if p[2] < descriptor.lower or p[2] > descriptor.upper then
		fail (string.format ("%g is outside %s's range %g .. %g", p[2], parameter, descriptor.lower, descriptor.upper))
	end
	list:add (Temporal.timepos_t (p[1]), p[2], false, false)
end
control:set_automation_state (states[state])

local held = {}
for event in list:events ():iter () do
	held[#held + 1] = string.format ("%d:%g", event.when:samples (), event.value)
end
local sameName = 0
local automatable = insert:to_automatable ()
for p in automatable:all_automatable_params ():iter () do
	local c = automatable:automation_control (p, false)
	if c:name () == parameter or c:desc ().label == parameter then sameName = sameName + 1 end
end
print (string.format ("lane %s: port/parameter %d, n %d, range %g .. %g, state %s", parameter, index, n,
                      descriptor.lower, descriptor.upper, state))
print ("lane points " .. table.concat (held, " "))
print (string.format ("automatable controls named %s: %d", parameter, sameName))

Session:save_state ("", false, false, false, false, false)
close_session ()
