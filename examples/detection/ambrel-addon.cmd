@echo off
rem Detection rule for examples\ambrel-addon, as a deployment tool runs it
rem on the client with the package gone: it prints a line only where the
rem add-on is installed. Install it with: Ambrel.exe /qn /receipt /restartexitcode=3010
rem The key is the one "packcheck --detection examples\ambrel-addon" prints;
rem another build of the package has another key. /reg:32: the programs are
rem 32-bit, and on 64-bit Windows the key lies in the 32-bit view.
reg query "HKLM\SOFTWARE\Velmora\Tarnwick\Receipts\cb37e36c07121030d3a5977a2b1104ebe84155501327d9ba14f05616d9fbfec2" /v Program /reg:32 >nul 2>&1 && echo Installed
exit /b 0
