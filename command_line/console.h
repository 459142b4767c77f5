#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ringlatch {

// The program's arguments, its own name first, decoded as the system gave
// them (on Windows from the wide command line, so nothing becomes "?").
QStringList programArguments(int argc, char *argv[]);

// On Windows the program is a GUI program and has no console of its own:
// started from a console, it writes into that console, unless its output
// already goes to a file or a pipe. Elsewhere there is nothing to do.
void useParentConsole();

// The folder of the running program, found without an application object
// (the window's QApplication is made inside the window module). argv0 is the
// last resort where the system cannot tell.
QString programFolder(const char *argv0);

// Why no window can open here, as lines for the user, or nothing when a
// window may be tried: on Linux without X11 or Wayland (over SSH without X
// forwarding, a console login) and with no platform named in QT_QPA_PLATFORM.
QStringList noDisplayLines();

// A failure before there is any window or console for it: a box on Windows,
// where a GUI program started from a shortcut shows nothing else; standard
// error elsewhere.
void reportStartFailure(const QString &text);

// Writes bytes to standard output exactly as they are; false when that failed.
bool writeBinaryOut(const QByteArray &bytes);

// A line of text for the user, with the platform's line end.
void printLine(const QString &text);
void printErrorLine(const QString &text);

} // namespace ringlatch
