@echo off
rem The whole survey in one double click: measures the photographs with
rem crosswalk.exe (..\output\results.txt), draws how each was measured with
rem crosswalk-inspect.exe (..\output\inspect\: pictures, index.html,
rem survey.csv, survey.geojson) and opens the survey page,
rem ..\output\inspect\index.html, in the default web browser. The programs
rem are taken from this folder, else from two folders up (where they are in
rem the unpacked zip), with the pictures' font in fonts\ beside them. With
rem CROSSWALK_NO_BROWSER set, the page is not opened. Its texts are in
rem Japanese when crosswalk.exe speaks Japanese (its --help tells) and the
rem console's code page can show it, in English otherwise. After a failed run it says
rem whether the report is the previous one or how many lines it now holds.
setlocal
cd /d "%~dp0"
set "bin=%~dp0"
if not exist "%bin%crosswalk.exe" set "bin=%~dp0..\..\"
if exist "%bin%crosswalk.exe" goto found
echo crosswalk.exe was not found: put it in this folder.
echo crosswalk.exe が見つかりません: このフォルダーに置いてください。
pause
exit /b 1

:found
rem Japanese when crosswalk.exe's --help is, as this console reads it.
set "ja="
"%bin%crosswalk.exe" --help 2>nul | find "横断歩道の白線の塗装" >nul
if not errorlevel 1 set "ja=1"
if exist "%bin%crosswalk-inspect.exe" goto both
if defined ja echo crosswalk-inspect.exe が見つかりません: crosswalk.exe の横に置いてください。
if not defined ja echo crosswalk-inspect.exe was not found: put it beside crosswalk.exe.
pause
exit /b 1

:both
set "report=%~dp0..\output\results.txt"
set "before=%TEMP%\crosswalk-report-%RANDOM%%RANDOM%.txt"
if exist "%report%" copy /y "%report%" "%before%" >nul
"%bin%crosswalk.exe"
set "rc=%errorlevel%"
if not "%rc%"=="0" goto failed
if exist "%before%" del "%before%"
echo.
"%bin%crosswalk-inspect.exe"
set "rc=%errorlevel%"
if not "%rc%"=="0" goto inspect_failed
set "page=%~dp0..\output\inspect\index.html"
echo.
if defined ja echo 報告: %report%
if defined ja echo 調査ページ: %page%
if not defined ja echo Report: %report%
if not defined ja echo Survey page: %page%
if not defined CROSSWALK_NO_BROWSER start "" "%page%"
pause
exit /b 0

:inspect_failed
echo.
if defined ja echo 止まりました: 理由は上のメッセージのとおりです ^(終了状態 %rc%^)。
if not defined ja echo Stopped: the message above says why ^(exit status %rc%^).
if defined ja echo 報告 %report% は新しく書かれました。調査ページは更新されていません。
if not defined ja echo The report %report% is new; the survey page was not updated.
pause
exit /b %rc%

:failed
echo.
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
