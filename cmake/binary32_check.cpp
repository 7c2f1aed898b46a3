// Compiled into every program: the dialogues compute in binary32 and must get
// exactly the binary32 results, so a build that would keep excess precision or
// relax IEEE semantics fails here instead of printing different figures. The
// configure step checks what no macro shows (cmake/float_semantics.cmake).
#include <cfloat>
#include <limits>

static_assert(std::numeric_limits<float>::is_iec559, "float must be IEEE 754 binary32");

#if defined(FLT_EVAL_METHOD)
#if FLT_EVAL_METHOD != 0
#error "float expressions must be evaluated in float (FLT_EVAL_METHOD 0); on 32-bit x86 build with -msse2 -mfpmath=sse"
#endif
#elif !(defined(_MSC_VER) && (defined(_M_X64) || defined(_M_ARM64)))
// MSVC on 64-bit targets always computes float in float; elsewhere, say so or fail.
#error "cannot tell whether float expressions are evaluated in float"
#endif

#if defined(__FAST_MATH__) || defined(_M_FP_FAST)
#error "fast-math breaks IEEE 754 semantics; build without it"
#endif
// What GCC says of the parts of fast-math, each of which changes figures.
#if defined(__RECIPROCAL_MATH__)
#error "-freciprocal-math makes x / 3 into x * (1 / 3), which changes the mean of 1e38 1e38 1e38; build without it"
#endif
#if defined(__ASSOCIATIVE_MATH__)
#error "-fassociative-math regroups additions, which changes the mean of 16777216 1 1; build without it"
#endif
#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "-ffinite-math-only assumes NaN away, whose mean must fail the mark; build without it"
#endif
#if defined(__NO_SIGNED_ZEROS__)
#error "-fno-signed-zeros disregards the sign of zero, which the sums print; build without it"
#endif
