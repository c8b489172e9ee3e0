#pragma once

#include <QString>

// The path of the running program as the kernel resolved it (/proc/self/exe): no link on the
// way, such as a command in ~/.local/bin or a linked bundle folder, hides where the program
// really is. Empty when that cannot be told, as when its file was deleted or replaced since
// the start. Read it at start-up: once an update has moved the running bundle away, the
// kernel reports the program at its new place.
QString runningProgramPath();
