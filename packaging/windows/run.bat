@echo off
rem Starts crosswalk from this folder: it reads ..\input\ and writes
rem ..\output\results.txt. crosswalk.exe is taken from this folder, else
rem from two folders up (where it is in the unpacked zip). The texts are in
rem Japanese where the console's code page is 932 (cmd shows this file's
rem Japanese only there), in English elsewhere. After a failed run it says
rem whether the report is the previous one or how many lines it now holds.
setlocal
cd /d "%~dp0"
set "exe=%~dp0crosswalk.exe"
if not exist "%exe%" set "exe=%~dp0..\..\crosswalk.exe"
if exist "%exe%" goto found
echo crosswalk.exe was not found: put it in this folder.
echo crosswalk.exe が見つかりません: このフォルダーに置いてください。
pause
exit /b 1

:found
rem Japanese when crosswalk.exe's --help is, as this console reads it.
set "ja="
"%exe%" --help 2>nul | find "横断歩道の白線の塗装" >nul
if not errorlevel 1 set "ja=1"
set "report=%~dp0..\output\results.txt"
set "before=%TEMP%\crosswalk-report-%RANDOM%%RANDOM%.txt"
if exist "%report%" copy /y "%report%" "%before%" >nul
"%exe%"
set "rc=%errorlevel%"
echo.
if not "%rc%"=="0" goto failed
if exist "%before%" del "%before%"
if defined ja echo 報告: %report%
if not defined ja echo Report: %report%
pause
exit /b 0

:failed
set "updated=1"
if not exist "%report%" set "updated="
if not exist "%report%" goto compared
if not exist "%before%" goto compared
fc /b "%before%" "%report%" >nul 2>&1
if not errorlevel 1 set "updated="
:compared
if exist "%before%" del "%before%"
if defined ja echo 止まりました: 理由は上のメッセージのとおりです ^(終了状態 %rc%^)。
if not defined ja echo Stopped: the message above says why ^(exit status %rc%^).
set "lines=0"
rem Every report line is one non-empty line; no file name holds ":".
if exist "%report%" for /f "usebackq eol=: delims=" %%l in ("%report%") do set /a lines+=1 >nul
if defined updated goto holds
if defined ja echo 報告は更新されていません: %report% はこの実行の前と同じ %lines% 行のままです。
if not defined ja echo The report was not updated: %report% holds the same %lines% line^(s^) as before this run.
pause
exit /b %rc%

:holds
if defined ja echo 報告 %report% には、止まる前に測った写真の %lines% 行だけがあります。
if not defined ja echo The report %report% now holds %lines% line^(s^): the photographs measured before the run stopped.
pause
exit /b %rc%
