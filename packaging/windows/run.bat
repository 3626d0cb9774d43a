@echo off
rem Starts crosswalk from this folder: it reads ..\input\ and writes
rem ..\output\results.txt. crosswalk.exe is taken from this folder, else
rem from two folders up (where it is in the unpacked zip). The texts are in
rem Japanese where the console's code page is 932 (cmd shows this file's
rem Japanese only there), in English elsewhere. After a failed run it says
rem whether the report is the previous one or how many lines it now holds.
setlocal
cd /d "%~dp0"
set "ja="
chcp | find " 932" >nul && set "ja=1"
set "exe=%~dp0crosswalk.exe"
if not exist "%exe%" set "exe=%~dp0..\..\crosswalk.exe"
if exist "%exe%" goto found
if defined ja echo crosswalk.exe が見つかりません: このフォルダーに置いてください。
if not defined ja echo crosswalk.exe was not found: put it in this folder.
pause
exit /b 1

:found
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
