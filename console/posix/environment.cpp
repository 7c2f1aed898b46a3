// What the user's environment says: the variables the console layer reads, and
// the codeset their locale names.
#include "internal.h"

#include <cstring>

#include <strings.h>
#include <unistd.h>

// POSIX declares it in no header without a feature macro.
extern "C" char **environ;

namespace console {
namespace {

// By Variable. Arrays of characters, not pointers, so that a static
// position-independent program has no relocations to apply for them.
const char variable_names[][12] = {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANG", "LANGUAGE", "TERM", "NO_COLOR"};
constexpr std::size_t variable_count = sizeof variable_names / sizeof variable_names[0];
static_assert(variable_count == static_cast<std::size_t>(Variable::no_color) + 1, "a name for each variable");

// The variables whose names begin with the same two letters, next to each other in Variable.
struct NamesBeginningWith {
    char first, second;
    Variable from, to; // inclusive
};
const NamesBeginningWith name_groups[] = {
    {'L', 'C', Variable::lc_all, Variable::lc_messages},
    {'L', 'A', Variable::lang, Variable::language},
    {'T', 'E', Variable::term, Variable::term},
    {'N', 'O', Variable::no_color, Variable::no_color},
};

const char *values[variable_count];
bool environment_read = false;

// The value in `entry` (NAME=VALUE) if NAME is `name`, else nullptr.
const char *value_if_named(const char *entry, const char *name)
{
    while (*name != '\0' && *entry == *name) {
        ++entry;
        ++name;
    }
    return *name == '\0' && *entry == '=' ? entry + 1 : nullptr;
}

// One pass over the environment for every variable at once, only once: a C
// library's getenv scans all of it for each name (musl's with a call of
// strncmp an entry), which cost a static program more than the rest of its
// run. The first entry of a name counts, as with getenv. Most entries are
// passed over on their first letter, nearly all the others on their second.
void read_environment()
{
    environment_read = true;
    if (environ == nullptr)
        return;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const char *text = *entry;
        const char first = text[0];
        if (first != 'L' && first != 'T' && first != 'N')
            continue;
        for (const NamesBeginningWith &group : name_groups) {
            if (group.first != first || group.second != text[1])
                continue;
            for (auto variable = static_cast<std::size_t>(group.from); variable <= static_cast<std::size_t>(group.to);
                 ++variable) {
                const char *value = value_if_named(text + 2, variable_names[variable] + 2);
                if (value != nullptr) {
                    if (values[variable] == nullptr)
                        values[variable] = value;
                    break;
                }
            }
            break;
        }
    }
}

Codeset codeset_of_the_locale()
{
    const char *locale = first_non_empty_value({Variable::lc_all, Variable::lc_ctype, Variable::lang});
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

const char *value_of(Variable variable)
{
    if (!environment_read)
        read_environment();
    return values[static_cast<std::size_t>(variable)];
}

const char *first_non_empty_value(std::initializer_list<Variable> variables)
{
    for (const Variable variable : variables) {
        const char *value = value_of(variable);
        if (value != nullptr && value[0] != '\0')
            return value;
    }
    return nullptr;
}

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
