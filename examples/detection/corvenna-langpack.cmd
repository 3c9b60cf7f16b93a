@echo off
rem Detection rule for examples\corvenna-langpack, as a deployment tool runs it
rem on the client with the package gone: it prints a line only where the
rem language pack is installed. Install it with: Corvenna.exe /qn /receipt 1041 1033
rem The key is the one "packcheck --detection examples\corvenna-langpack" prints.
reg query "HKLM\SOFTWARE\Velmora\Tarnwick\Receipts\65fb7d53e1d4db861086e952daa232e172c3eeb1fda7ade4a92d2e33bf0369f9" /v Program /reg:32 >nul 2>&1 && echo Installed
exit /b 0
