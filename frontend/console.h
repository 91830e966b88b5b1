// Whether standard input is a console a person can type into.
#ifndef FRONTEND_CONSOLE_H
#define FRONTEND_CONSOLE_H

bool StandardInputIsConsole();
bool StandardOutputIsConsole();
bool StandardErrorIsConsole();

#endif
