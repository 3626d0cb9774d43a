@echo off
rem The whole survey in one double click: measures the photographs with
rem crosswalk.exe (..\output\results.txt), draws how each was measured with
rem crosswalk-inspect.exe (..\output\inspect\: pictures, index.html,
rem survey.csv, survey.geojson) and opens the survey page,
rem ..\output\inspect\index.html, in the default web browser. The programs
rem are taken from this folder, else from two folders up (where they are in
rem the unpacked zip). With CROSSWALK_NO_BROWSER set, the page is not opened.
setlocal
cd /d "%~dp0"
set "bin=%~dp0"
if not exist "%bin%crosswalk.exe" set "bin=%~dp0..\..\"
if not exist "%bin%crosswalk.exe" (
  echo crosswalk.exe was not found: put it in this folder.
  pause
  exit /b 1
)
if not exist "%bin%crosswalk-inspect.exe" (
  echo crosswalk-inspect.exe was not found: put it beside crosswalk.exe.
  pause
  exit /b 1
)
"%bin%crosswalk.exe"
set "rc=%errorlevel%"
if not "%rc%"=="0" goto failed
echo.
"%bin%crosswalk-inspect.exe"
set "rc=%errorlevel%"
if not "%rc%"=="0" goto failed
set "page=%~dp0..\output\inspect\index.html"
echo.
echo Report: %~dp0..\output\results.txt
echo Survey page: %page%
if not defined CROSSWALK_NO_BROWSER start "" "%page%"
pause
exit /b 0

:failed
echo.
echo Stopped: the message above says why (exit status %rc%).
pause
exit /b %rc%
