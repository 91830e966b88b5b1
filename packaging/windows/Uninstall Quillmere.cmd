@echo off
rem Double-clicked, takes Quillmere out of the game again: the installer beside this file puts back
rem what the installation replaced. The installer waits for Enter before the window closes.
cd /d "%~dp0"
if not exist "quillmere-installer.exe" (
  echo quillmere-installer.exe is not beside this file: unpack the whole zip into one folder.
  pause
  exit /b 1
)
quillmere-installer.exe --uninstall
exit /b %errorlevel%
