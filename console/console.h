#pragma once

// Carries out one console command line, as the Windows command interpreter would,
// and returns once it has finished. The programs use "color e", "cls" and "pause".
// Standard output is flushed first, so everything written before the command
// shows before whatever the command does. The result is not reported.
void run_console_command(const char *command_line);
