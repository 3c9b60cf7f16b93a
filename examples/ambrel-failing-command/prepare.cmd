@echo off
rem Leaves a note in the host's folder; %1 is the install folder.
if not exist "%~1\AddOns" mkdir "%~1\AddOns"
echo Failing sample: prepared.> "%~1\AddOns\failing-sample.txt"
exit 0
