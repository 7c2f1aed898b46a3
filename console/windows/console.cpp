// Windows: the command interpreter knows "color", "cls" and "pause" itself.
#include "console.h"

#include <cstdio>
#include <cstdlib>

void run_console_command(const char *command_line)
{
    std::fflush(stdout);
    (void)std::system(command_line);
}
