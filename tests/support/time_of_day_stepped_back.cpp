// Linked into a copy of grade-average for tests/key_wait_test.cpp, with
// -Wl,--wrap=clock_gettime: the time of day steps back an hour at every look,
// as a clock set back under a running program; the other clocks are left alone.
#include <ctime>

extern "C" int __real_clock_gettime(clockid_t clock, timespec *now);

extern "C" int __wrap_clock_gettime(clockid_t clock, timespec *now)
{
    static time_t hours_back = 0;
    const int result = __real_clock_gettime(clock, now);
    if (result == 0 && clock == CLOCK_REALTIME)
        now->tv_sec -= 3600 * ++hours_back;
    return result;
}
