// Preloaded into a program under test: a file system that gives no locks,
// as an NFS share without its lock service does (flock fails with ENOLCK).
#include <cerrno>

extern "C" int flock(int, int)
{
    errno = ENOLCK;
    return -1;
}
