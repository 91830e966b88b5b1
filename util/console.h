// Whether standard input is a console a person can type into.
#ifndef UTIL_CONSOLE_H
#define UTIL_CONSOLE_H

bool StandardInputIsConsole();
bool StandardErrorIsConsole();

#endif
