#pragma once

#include <QString>

namespace ringlatch {

// Text from the system (a driver's description, a process name) shown inside
// one line of a box or of standard error: line breaks and other control
// characters become blanks, and runs of blanks one.
inline QString oneLine(const QString &text)
{
    QString line;
    line.reserve(text.size());
    for (QChar c : text)
        line += c.isPrint() ? c : u' ';
    return line.simplified();
}

} // namespace ringlatch
