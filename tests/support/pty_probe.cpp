// Whether a pseudo-terminal can be opened on this machine: exit status 0 if so.
// Without a working /dev/pts (a container, a chroot) the terminal suites cannot run.
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

int main()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return 1;
    const char *name = ptsname(master);
    return name == nullptr || open(name, O_RDWR | O_NOCTTY) < 0 ? 1 : 0;
}
