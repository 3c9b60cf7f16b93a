@echo off
rem Records the add-on in the host's folder; %1 is the install folder, %2 the shared data folder.
if not exist "%~1\AddOns" mkdir "%~1\AddOns"
echo Sample add-on installed; shared data folder: %~2> "%~1\AddOns\sample-addon.txt"
exit 0
