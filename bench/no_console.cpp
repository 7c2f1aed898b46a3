// The floor for the benchmark: the same dialogues with console commands that do nothing.
#include "console.h"

void run_console_command(const char *) {}
