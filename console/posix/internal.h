#pragma once
// What the files of the POSIX console layer share. The programs see only console.h.

#include <cstddef>
#include <initializer_list>

namespace console {

// Shows the message, then waits for exactly one key at a terminal, or one byte
// of other input; the end of input counts as the key. Whatever follows the key
// stays pending.
void wait_for_one_key(const char *message);

// The answer to a yes-or-no question the layer asks of its environment once,
// kept for the rest of the run. A plain variable, not a static local, whose
// guard needs the C++ runtime; nor a std::optional, for which Clang links it.
enum class KeptAnswer { not_yet_asked, no, yes };

// Whether standard output is a terminal, asked once.
bool output_is_a_terminal();

// The environment variables the layer reads, all of them read at the first
// question, in one pass; the programs never change their environment.
enum class Variable { lc_all, lc_ctype, lc_messages, lang, language, term, no_color };

// The variable's value, as getenv gives it (empty if set so), or nullptr if unset.
const char *value_of(Variable variable);

// The value of the first of these variables that is set and not empty, or nullptr.
const char *first_non_empty_value(std::initializer_list<Variable> variables);

// The codeset the user's locale (the first non-empty of LC_ALL, LC_CTYPE, LANG)
// names after its '.', taken as the terminal's: none named, UTF-8, or another.
// Read once.
enum class Codeset { unnamed, utf8, other };
Codeset locale_codeset();

// One byte of Windows-1252 text as UTF-8, the character a Windows console on
// code page 1252 shows for it. Writes at most 3 bytes to `out`; returns how many.
std::size_t windows1252_to_utf8(unsigned char byte, char *out);

} // namespace console
