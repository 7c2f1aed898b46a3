#pragma once
// What the suites know of each CPU the programs and the tests are built for,
// one row a CPU, chosen by the compiler's macros. A CPU without a row stops
// the build of the suites: a new CPU is a row here, worked out for it.
#include <set>
#include <string>

namespace cpu {

struct Facts {
    // Debian's name for the CPU, as its packages carry it.
    const char *debian_architecture;
    // How glibc prints the NaN that an invalid operation such as inf - inf
    // makes of no NaN: the CPU's default NaN, whose sign the C standard leaves open.
    const char *default_nan;
    // What the programs may load beside the C library. On ARM, RISC-V and
    // MIPS the stack protector's guard is the dynamic loader's; 32-bit ARM
    // unwinds (EABI) with libgcc_s, which also does armel's float arithmetic,
    // and 32-bit x86's 64-bit division.
    std::set<std::string> beside_the_c_library;
};

inline const Facts this_cpu =
#if defined(__x86_64__)
    {"amd64", "-nan", {}};
#elif defined(__i386__)
    {"i386", "-nan", {"libgcc_s.so.1"}};
#elif defined(__aarch64__)
    {"arm64", "nan", {"ld-linux-aarch64.so.1"}};
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
    {"armhf", "nan", {"ld-linux-armhf.so.3", "libgcc_s.so.1"}};
#elif defined(__arm__)
    {"armel", "nan", {"ld-linux.so.3", "libgcc_s.so.1"}};
#elif defined(__riscv) && __riscv_xlen == 64 && defined(__riscv_float_abi_double)
    {"riscv64", "nan", {"ld-linux-riscv64-lp64d.so.1"}};
#elif defined(__s390x__)
    {"s390x", "nan", {}};
#elif defined(__powerpc64__) && _CALL_ELF == 2
    {"ppc64el", "nan", {}};
#elif defined(__mips__) && _MIPS_SIM == _ABI64 && defined(__MIPSEL__)
    {"mips64el", "nan", {"ld.so.1"}};
#else
#error "this CPU has no row in tests/support/cpu.h: work out its facts and add one"
#endif

} // namespace cpu
