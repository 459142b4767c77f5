/* Preloaded into Wine for the Windows tests only: gives pseudo-terminals the
 * modem lines a serial port has, and records what the program sets them to.
 *
 * A pseudo-terminal has no modem lines, so TIOCMGET and friends fail there with
 * ENOTTY, and Wine then cancels every comm-event wait pending on it, so a
 * program waiting for received bytes hears only of the cancellation. Here the
 * modem-line ioctls on a pseudo-terminal answer as a cabled port would: DSR,
 * CTS and DCD up. DTR and RTS are off until the program sets them, as a driver
 * leaves them, and drop again when the port is closed, as a driver drops them.
 * Each change the program makes is appended to the file named by
 * RINGLATCH_MODEM_LINES_LOG as "set DTR on" / "set RTS off" (one line each, also
 * for a line that a TIOCMSET leaves as it was), the lines as bytes go out as
 * "sent with DTR on RTS off", and a close as "closed". Every other device and
 * every other request goes to the real call unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

/* Unix98 pseudo-terminal slaves, /dev/pts/N. */
static int is_pseudo_terminal(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return 0;
    return major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

static int lines;

/* One line, appended whole with a single write. */
static void record(const char *text)
{
    const char *path = getenv("RINGLATCH_MODEM_LINES_LOG");
    if (path == NULL || *path == '\0')
        return;
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const ssize_t written = write(fd, text, strlen(text));
    (void)written;
    close(fd);
}

static void record_lines(int changed)
{
    if (changed & TIOCM_DTR)
        record(lines & TIOCM_DTR ? "set DTR on\n" : "set DTR off\n");
    if (changed & TIOCM_RTS)
        record(lines & TIOCM_RTS ? "set RTS on\n" : "set RTS off\n");
}

int ioctl(int fd, unsigned long request, ...)
{
    static int (*real_ioctl)(int, unsigned long, ...);
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if (!real_ioctl)
        real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");

    switch (request) {
    case TIOCMGET:
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC:
        if (!is_pseudo_terminal(fd))
            break;
        if (request == TIOCMGET) {
            *(int *)arg = lines | TIOCM_DSR | TIOCM_CTS | TIOCM_CAR;
        } else {
            const int bits = *(const int *)arg & (TIOCM_DTR | TIOCM_RTS);
            if (request == TIOCMSET)
                lines = bits;
            else if (request == TIOCMBIS)
                lines |= bits;
            else
                lines &= ~bits;
            record_lines(request == TIOCMSET ? TIOCM_DTR | TIOCM_RTS : bits);
        }
        return 0;
    default:
        break;
    }
    return real_ioctl(fd, request, arg);
}

ssize_t write(int fd, const void *buffer, size_t size)
{
    static ssize_t (*real_write)(int, const void *, size_t);
    if (!real_write)
        real_write = (ssize_t (*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
    if (size > 0 && is_pseudo_terminal(fd)) {
        char text[40];
        snprintf(text, sizeof text, "sent with DTR %s RTS %s\n", lines & TIOCM_DTR ? "on" : "off",
                 lines & TIOCM_RTS ? "on" : "off");
        record(text);
    }
    return real_write(fd, buffer, size);
}

int close(int fd)
{
    static int (*real_close)(int);
    if (!real_close)
        real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
    if (is_pseudo_terminal(fd)) {
        lines = 0;
        record("closed\n");
    }
    return real_close(fd);
}
