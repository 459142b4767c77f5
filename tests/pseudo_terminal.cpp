/*
 * Makes a kernel pseudo-terminal pair, opens both ends non-blocking and close-on-exec, sets the
 * slave raw and optionally links a path to it. Any failure while constructing closes what was
 * already opened before throwing.
 */
#include "pseudo_terminal.h"

#include <QFile>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal(QString linkPath) : linkPath_(std::move(linkPath))
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // The slave cannot be opened until grantpt and unlockpt succeed on the master.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        close();
        throw std::runtime_error("no pseudo-terminal");
    }
    slavePath_ = QString::fromLocal8Bit(::ptsname(master_));
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0) {
        close();
        throw std::runtime_error("cannot open the pseudo-terminal's slave");
    }
    // Raw from the start, so nothing sent before the program opens the port
    // is echoed or held back as a line.
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
    if (!linkPath_.isEmpty()) {
        QFile::remove(linkPath_);
        if (!QFile::link(slavePath_, linkPath_)) {
            close();
            throw std::runtime_error("cannot link the device path");
        }
    }
}

PseudoTerminal::~PseudoTerminal()
{
    close();
}

void PseudoTerminal::close()
{
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    // Checked before the reset below, so a second close(), such as the destructor's after an
    // unplug, removes no link.
    if (master_ >= 0 && !linkPath_.isEmpty())
        QFile::remove(linkPath_);
    slave_ = master_ = -1;
}
