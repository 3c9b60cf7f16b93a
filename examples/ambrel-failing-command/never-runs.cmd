@echo off
rem Never runs: the command before it fails.
echo Failing sample: this should not be here.> "%~1\AddOns\never.txt"
exit 0
