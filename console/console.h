#pragma once

// Carries out one console command line, as the Windows command interpreter would,
// and returns once it has finished. The programs use "color e", "cls" and "pause".
// Everything written to standard output before the command shows before
// whatever the command does, and all of it before the pause waits. The result
// is not reported.
void run_console_command(const char *command_line);
