/*
 * Builds the environment and the argument list that a test program is started with, both returned
 * as new vectors.
 */
#include "program_launch.h"

#include <cstdlib>

namespace harness {

std::vector<std::string> environment(const std::vector<std::string> &overrides)
{
    std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "TERM=xterm-256color", "LANG=C"};
    if (const char *home = std::getenv("HOME"))
        env.push_back(std::string("HOME=") + home);
    for (const std::string &entry : overrides) {
        const std::size_t equals = entry.find('=');
        // Keeping the "=" in the compared prefix lets "LANG" remove "LANG=C" but not
        // "LANGUAGE=en". Old entries go before the new one is added, so the last override of a
        // name wins.
        const std::string name = (equals == std::string::npos ? entry : entry.substr(0, equals)) + "=";
        for (auto it = env.begin(); it != env.end();)
            it = it->compare(0, name.size(), name) == 0 ? env.erase(it) : it + 1;
        if (equals != std::string::npos)
            env.push_back(entry);
    }
    return env;
}

std::vector<std::string> on_target(std::vector<std::string> argv)
{
#ifdef UNDER_EMULATOR_PATH
    argv.insert(argv.begin(), UNDER_EMULATOR_PATH);
#endif
    return argv;
}

} // namespace harness
