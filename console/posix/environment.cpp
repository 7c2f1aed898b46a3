// What the user's environment says: the variables the console layer reads, and
// the codeset their locale names.
#include "internal.h"

#include <cstdlib>
#include <cstring>

#include <strings.h>
#include <unistd.h>

namespace console {

const char *first_non_empty_value(std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const char *value = std::getenv(name);
        if (value != nullptr && value[0] != '\0')
            return value;
    }
    return nullptr;
}

namespace {

Codeset codeset_of_the_locale()
{
    const char *locale = first_non_empty_value({"LC_ALL", "LC_CTYPE", "LANG"});
    const char *dot = locale == nullptr ? nullptr : std::strchr(locale, '.');
    if (dot == nullptr)
        return Codeset::unnamed;
    const char *codeset = dot + 1;
    const std::size_t length = std::strcspn(codeset, "@");
    if ((length == 5 && strncasecmp(codeset, "UTF-8", 5) == 0) || (length == 4 && strncasecmp(codeset, "utf8", 4) == 0))
        return Codeset::utf8;
    return Codeset::other;
}

// Asked once each (plain variables, not static locals: no C++ runtime for their guards).
bool codeset_known = false;
Codeset codeset;
KeptAnswer output_is_a_terminal_answer = KeptAnswer::not_yet_asked;

} // namespace

Codeset locale_codeset()
{
    if (!codeset_known) {
        codeset = codeset_of_the_locale();
        codeset_known = true;
    }
    return codeset;
}

bool output_is_a_terminal()
{
    if (output_is_a_terminal_answer == KeptAnswer::not_yet_asked)
        output_is_a_terminal_answer = isatty(STDOUT_FILENO) != 0 ? KeptAnswer::yes : KeptAnswer::no;
    return output_is_a_terminal_answer == KeptAnswer::yes;
}

} // namespace console
