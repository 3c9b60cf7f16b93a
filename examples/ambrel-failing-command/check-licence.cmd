@echo off
rem Fails as a licence check would: exit code 1 stops the command list.
if exist "%~1\Licences\failing-sample.lic" exit 0
exit 1
