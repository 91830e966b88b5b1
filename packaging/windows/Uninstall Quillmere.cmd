@echo off
rem Double-clicked, takes Quillmere out of the game again: the installer beside this file puts back
rem what the installation replaced, in the game folder it found or was given when it installed
rem from this folder (noted here). A game folder dropped onto this file is the one taken. The
rem installer waits for Enter before the window closes.
cd /d "%~dp0"
if not exist "quillmere-installer.exe" (
  echo quillmere-installer.exe is not beside this file: unpack the whole zip into one folder.
  pause
  exit /b 1
)
quillmere-installer.exe --uninstall %*
exit /b %errorlevel%
