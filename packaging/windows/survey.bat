@echo off
rem The whole survey in one double click: measures the photographs with
rem crosswalk.exe (..\output\results.txt), draws how each was measured with
rem crosswalk-inspect.exe (..\output\inspect\: pictures, index.html,
rem survey.csv, survey.geojson) and opens the survey page,
rem ..\output\inspect\index.html, in the default web browser. The programs
rem are taken from this folder, else from two folders up (where they are in
rem the unpacked zip), with the pictures' font in fonts\ beside them. With
rem CROSSWALK_NO_BROWSER set, the page is not opened. The texts are in
rem Japanese where the console's code page is 932 (cmd shows this file's
rem Japanese only there), in English elsewhere. After a failed run it says
rem whether the report is the previous one or how many lines it now holds.
setlocal
cd /d "%~dp0"
set "ja="
chcp | find " 932" >nul && set "ja=1"
set "bin=%~dp0"
if not exist "%bin%crosswalk.exe" set "bin=%~dp0..\..\"
if exist "%bin%crosswalk.exe" goto found
if defined ja echo crosswalk.exe が見つかりません: このフォルダーに置いてください。
if not defined ja echo crosswalk.exe was not found: put it in this folder.
pause
exit /b 1

:found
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
if defined ja echo 止まりました: 理由は上のメッセージのとおりです (終了状態 %rc%)。
if not defined ja echo Stopped: the message above says why (exit status %rc%).
if defined ja echo 報告 %report% は新しく書かれました。調査ページは更新されていません。
if not defined ja echo The report %report% is new; the survey page was not updated.
pause
exit /b %rc%

:failed
echo.
set "updated=1"
if not exist "%report%" set "updated="
if exist "%report%" if exist "%before%" fc /b "%before%" "%report%" >nul 2>&1 && set "updated="
if exist "%before%" del "%before%"
if defined ja echo 止まりました: 理由は上のメッセージのとおりです (終了状態 %rc%)。
if not defined ja echo Stopped: the message above says why (exit status %rc%).
if defined updated goto holds
if defined ja echo 報告は更新されていません: %report% はこの実行の前のままです。
if not defined ja echo The report was not updated: %report% is as it was before this run.
pause
exit /b %rc%

:holds
set "lines=0"
for /f %%n in ('type "%report%" ^| find /c /v ""') do set "lines=%%n"
if defined ja echo 報告 %report% には、止まる前に測った写真の %lines% 行だけがあります。
if not defined ja echo The report %report% now holds %lines% line(s): the photographs measured before the run stopped.
pause
exit /b %rc%
