#pragma once

#include "device_link/remembered_port.h"

#include <QString>

namespace ringlatch {

// The adapter the user chose as COM1, kept per user where the platform keeps
// a program's settings: the registry under HKCU\Software\Korvane\Ringlatch_1
// on Windows, ~/.config/Korvane/Ringlatch_1.conf on Linux.
class PortMemory {
public:
    // What is kept, or nothing: settings that cannot be read, are half
    // written or hold nonsense count as nothing kept.
    RememberedPort load() const;
    // Keeps the adapter, replacing what was kept; false where it could not be
    // kept (a read-only folder, a locked key).
    bool save(const RememberedPort &port) const;
    // Forgets the adapter; false where that could not be written.
    bool forget() const;
    // Where the settings are, to tell the user: a file, or a registry key.
    QString location() const;
};

// The one line that tells the user a choice holds for this run only.
QString notKeptLine(const QString &location);

} // namespace ringlatch
