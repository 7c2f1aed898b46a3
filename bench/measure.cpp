// Runs a program repeatedly on the same input file and prints the peak resident
// set, in KiB, of it and every process it waited for, then each run's wall time
// in nanoseconds, a line each. Linked statically and kept small: Linux carries a
// parent's memory high-water mark across fork and exec, so a large launcher
// (a Python interpreter) would be measured instead of the program. It uses no
// C++ library, so that a toolchain without one (musl's) builds it too.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s RUNS INPUT-FILE PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    long long *elapsed =
        static_cast<long long *>(std::calloc(runs > 0 ? static_cast<std::size_t>(runs) : 1, sizeof *elapsed));
    if (elapsed == nullptr) {
        std::perror("calloc");
        return 2;
    }
    long peak_kib = 0;
    for (int run = 0; run < runs; ++run) {
        const int input = open(argv[2], O_RDONLY);
        const int sink = open("/dev/null", O_WRONLY);
        if (input < 0 || sink < 0) {
            std::perror("open");
            return 2;
        }
        timespec start{}, end{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        const pid_t child = fork();
        if (child == 0) {
            dup2(input, STDIN_FILENO);
            dup2(sink, STDOUT_FILENO);
            dup2(sink, STDERR_FILENO);
            execv(argv[3], argv + 3);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        clock_gettime(CLOCK_MONOTONIC, &end);
        close(input);
        close(sink);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "%s ended with wait status %d\n", argv[3], status);
            return 1;
        }
        elapsed[run] = (end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
        peak_kib = std::max(peak_kib, usage.ru_maxrss);
    }
    std::printf("%ld\n", peak_kib);
    for (int run = 0; run < runs; ++run)
        std::printf("%lld\n", elapsed[run]);
    std::free(elapsed);
    return 0;
}
