// Compiled into every program: the dialogues compute in binary32 and must get
// exactly the binary32 results, so a build that would keep excess precision or
// relax IEEE semantics fails here instead of printing different figures.
#include <cfloat>
#include <limits>

static_assert(std::numeric_limits<float>::is_iec559, "float must be IEEE 754 binary32");

#if defined(FLT_EVAL_METHOD)
#if FLT_EVAL_METHOD != 0
#error "float expressions must be evaluated in float (FLT_EVAL_METHOD 0); on 32-bit x86 use SSE"
#endif
#elif !(defined(_MSC_VER) && (defined(_M_X64) || defined(_M_ARM64)))
// MSVC on 64-bit targets always computes float in float; elsewhere, say so or fail.
#error "cannot tell whether float expressions are evaluated in float"
#endif

#if defined(__FAST_MATH__) || defined(_M_FP_FAST)
#error "fast-math breaks IEEE 754 semantics; build without it"
#endif
