@echo off
rem Detection rules where the package is at hand (%~1: its folder), for both
rem programs: /verify ends with 0 where what the package installs is in place,
rem also on a host that holds its files open. It changes nothing, starts no
rem command and no updater, and shows no box. For Corvenna, /whatif and its
rem changes=0 say the same in another way.
if exist "%~1\Ambrel.exe" (
  "%~1\Ambrel.exe" /verify >nul 2>&1 && echo Installed
) else (
  "%~1\Corvenna.exe" /verify >nul 2>&1 && echo Installed
)
rem Corvenna, the older rule:
rem "%~1\Corvenna.exe" /whatif | findstr /r /c:"^Result: exit=0 name=[A-Za-z]* restart=[a-z]* changes=0 cause="
exit /b 0
