// The table of cases of tests/support/programs.h as the web suites read it: a
// line for each case, `PROGRAM CASE INPUT OUTPUT RESULT`, in hexadecimal the
// input, the whole piped output, and the result as it ends the dialogue (its
// label, the figures and any verdict). Built for WASI and run under node, so that the
// table has one home whichever build runs it.
#include "programs.h"

#include <cstdio>
#include <cstdlib>

// Debian's libc++abi for WASI has no exceptions: a throw (a case named that
// is not in the table, which this never asks for) ends the run.
extern "C" void *__cxa_allocate_exception(std::size_t)
{
    std::abort();
}
extern "C" void __cxa_throw(void *, void *, void (*)(void *))
{
    std::abort();
}

namespace {

void print_hex(const std::string &bytes)
{
    std::putchar(' ');
    for (const char byte : bytes)
        std::printf("%02x", static_cast<unsigned char>(byte));
    if (bytes.empty())
        std::putchar('-');
}

} // namespace

int main()
{
    for (const auto &[program, entry] : dialogue::every_case()) {
        std::printf("%s %s", program.name, entry.name);
        print_hex(entry.input);
        print_hex(program.piped_output(entry.figures_and_verdict));
        print_hex(program.result_label + entry.figures_and_verdict);
        std::putchar('\n');
    }
    return 0;
}
