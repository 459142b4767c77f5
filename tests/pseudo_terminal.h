#pragma once

#include <QString>

// The far end of a serial line, for the tests' simulated device and the
// benchmark's paced one: a kernel pseudo-terminal, raw from the start, whose
// slave the program opens as its port (or a symlink to it, which survives a
// replug). Neither end is inherited by a program the test starts: a copy of
// the master there would keep the line up when the device is unplugged.
class PseudoTerminal {
public:
    // With a link path, a symlink there points to the slave. Throws
    // std::runtime_error where no pseudo-terminal can be had.
    explicit PseudoTerminal(QString linkPath = {});
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // The device's end, non-blocking; -1 once closed.
    int master() const { return master_; }
    // The program's end, held open by the device so the line does not hang
    // up between the program's opens; -1 once closed.
    int slave() const { return slave_; }
    QString slavePath() const { return slavePath_; }
    // What the program is given: the link where there is one, else the slave.
    QString portPath() const { return linkPath_.isEmpty() ? slavePath_ : linkPath_; }

    bool isOpen() const { return master_ >= 0; }
    // Unplugged: both ends close and the link disappears.
    void close();

private:
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
    QString linkPath_;
};
