-- Opens a saved session and saves it again, as a user reopening a project
-- and saving it does: each plug-in's state is then the one the plug-in
-- itself gives back after its restore.
--
-- ardour7-lua resave.lua DIR NAME

local dir, name = arg[1], arg[2]
if not load_session (dir, name) then
	print ("resave: cannot open the session in " .. dir)
	os.exit (1)
end
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("resaved", dir)
