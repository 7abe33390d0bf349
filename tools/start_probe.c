/* How long `vomba` takes to start: from the fork to its window mapped
 * (MapNotify on the root of a display with no window manager) and to the
 * first frame shown (the first "present" line of its VOMBA_LOG). Prints
 * both in milliseconds, then ends the game.
 * Usage: start_probe LOGFILE PROGRAM [ARGS...]   (DISPLAY set) */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static int shown(const char* log) {
    FILE* f = fopen(log, "r");
    if (!f) return 0;
    char line[512];
    int found = 0;
    while (!found && fgets(line, sizeof line, f)) found = strncmp(line, "present ", 8) == 0;
    fclose(f);
    return found;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    Display* d = NULL;
    for (int i = 0; !d && i < 200; i++)
        if (!(d = XOpenDisplay(NULL))) usleep(10000);
    if (!d) return 2;
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    unlink(argv[1]);
    double t0 = now_ms(), mapped = -1, frame = -1;
    pid_t pid = fork();
    if (pid == 0) {
        setenv("VOMBA_LOG", argv[1], 1);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execv(argv[2], argv + 2);
        _exit(127);
    }
    while ((mapped < 0 || frame < 0) && now_ms() - t0 < 5000) {
        struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 0);
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == MapNotify && mapped < 0) mapped = now_ms() - t0;
        }
        if (frame < 0 && shown(argv[1])) frame = now_ms() - t0;
        if (mapped < 0 || frame < 0) usleep(100);
    }
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    printf("%.1f %.1f\n", mapped, frame);
    return 0;
}
