// Built and run at configure time with the flags the programs get, this tells
// whether the compiler, or what it links, would change a float result. Each
// check computes as the dialogues do, from values the compiler cannot see, and
// prints one line for each fault; the exit status is the number of faults. The
// last line says that the checks ran to their end: without it, the probe did
// not run (a program for another machine, an emulator that fails).
#include <cfloat>
#include <cstdio>
#include <cstring>

namespace {

// Read at run time: no fold at compile time stands in for the code generated.
volatile float big = 1e38f;
volatile float two_to_the_24 = 16777216.0f;
volatile float one = 1.0f;
volatile float zero = 0.0f;
volatile float negative_zero = -0.0f;
volatile float negative_subnormal = -1e-40f;
volatile float not_a_number = __builtin_nanf("");
volatile float factor = 1.000244140625f;    // 1 + 2^-12
volatile float subtrahend = 1.00048828125f; // 1 + 2^-11

bool same(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

int faults = 0;

void report(const char *what, float got, const char *expected, const char *flags)
{
    ++faults;
    std::printf("  %s: %.9g instead of %s (%s)\n", what, static_cast<double>(got), expected, flags);
}

// The mean as grade-average computes it.
float mean(float first, float second, float third)
{
    return (first + second + third) / 3.0f;
}

int count_faults()
{
    // Float computed in a wider format (the x87 unit of 32-bit x86, the 68881 of m68k) changes the results of
    // the checks below as each of their flags would: it is the one cause named then.
    if (FLT_EVAL_METHOD != 0) {
        ++faults;
        std::printf("  float expressions evaluated with excess precision, not in binary32 (FLT_EVAL_METHOD %d): "
                    "on 32-bit x86, the x87 unit, which -msse2 -mfpmath=sse replaces\n",
                    static_cast<int>(FLT_EVAL_METHOD));
        return faults;
    }

    // A division by 3 made a multiplication by 1/3, which is not exact.
    const float large_mean = mean(big, big, big);
    if (!same(large_mean, 1e38f))
        report("the mean of 1e38 1e38 1e38, divided by 3 as multiplied by its reciprocal", large_mean, "9.99999968e+37",
               "-freciprocal-math, which -ffast-math, -Ofast and -funsafe-math-optimizations imply");

    // The sum taken in another order: 2^24 + 1 + 1 is 2^24 in binary32, 2^24 + (1 + 1) is 2^24 + 2.
    const float in_order = mean(two_to_the_24, one, one);
    const float y = two_to_the_24;
    const float regrouped = (one + y) - y;
    if (!same(in_order, 5592405.5f))
        report("the mean of 16777216 1 1, its additions regrouped", in_order, "5592405.5",
               "-fassociative-math, which -ffast-math, -Ofast and -funsafe-math-optimizations imply");
    else if (!same(regrouped, 0.0f))
        report("(1 + 16777216) - 16777216, its additions regrouped", regrouped, "0",
               "-fassociative-math, which -ffast-math, -Ofast and -funsafe-math-optimizations imply");

    // A NaN taken for a number: the mean of a NaN is a NaN and fails the mark.
    const float nan_mean = mean(not_a_number, one, one);
    if (nan_mean >= 7.0f || !(nan_mean != nan_mean))
        report("the mean of nan 1 1, NaN assumed never to occur", nan_mean, "a NaN that fails the mark",
               "-ffinite-math-only, which -ffast-math and -Ofast imply");

    // -0 + +0 is +0: adding a zero is not nothing.
    const float zero_sum = negative_zero + 0.0f;
    if (!same(zero_sum, 0.0f))
        report("-0 + 0, the sign of zero disregarded", zero_sum, "0",
               "-fno-signed-zeros, which -ffast-math, -Ofast and -funsafe-math-optimizations imply");

    // Subnormal numbers flushed to zero by start-up code (crtfastmath.o): add-two would print 0.00, not -0.00.
    const float tiny_sum = negative_subnormal + zero;
    if (!same(tiny_sum, -1e-40f))
        report("-1e-40 + 0, subnormal numbers flushed to zero", tiny_sum, "-9.99994610e-41",
               "-ffast-math, -Ofast or -funsafe-math-optimizations when linking, which link crtfastmath.o");

    // a * b - c in one rounding: (1 + 2^-12)^2 - (1 + 2^-11) is 0 rounded twice, 2^-24 fused.
    const float fused = factor * factor - subtrahend;
    if (!same(fused, 0.0f))
        report("(1 + 2^-12) * (1 + 2^-12) - (1 + 2^-11), multiplied and subtracted in one rounding", fused, "0",
               "-ffp-contract=fast or on");

    return faults;
}

} // namespace

int main()
{
    const int found = count_faults();
    std::puts("float semantics checked");
    return found;
}
