#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <unistd.h>

// The serial ports a program run sees the system list, given by the test: a
// folder of sysfs-like entries bound over /sys/class/tty in a mount namespace
// of the program's own. Qt reads the ports from there when udev knows none
// of them (udev only trusts the real sysfs), so the list is exactly these.
// A port named "pts/N" is a pseudo-terminal (/dev/pts/N) that really opens.
struct FakePort {
    QString name; // as the kernel names it: "ttyUSB0", "pts/3"
    QString product;
    QString manufacturer;
    QString serial;
    int vendorId = -1; // -1: none (a built-in port)
    int productId = -1;
    QString driver = QStringLiteral("ftdi_sio");
};

class FakePorts {
public:
    explicit FakePorts(const QList<FakePort> &ports)
    {
        const QDir root(dir_.path());
        root.mkpath(QStringLiteral("class"));
        for (qsizetype i = 0; i < ports.size(); ++i) {
            const FakePort &port = ports[i];
            // devices/usbN holds what identifies the adapter, devices/usbN/tty
            // is the terminal, devices/usbN/tty/device its driver.
            const QString device = root.filePath(QStringLiteral("devices/usb%1").arg(i));
            const QString tty = device + QStringLiteral("/tty");
            root.mkpath(tty + QStringLiteral("/device"));
            write(tty + QStringLiteral("/uevent"), QStringLiteral("DEVNAME=%1\n").arg(port.name));
            write(tty + QStringLiteral("/device/uevent"),
                  QStringLiteral("DRIVER=%1\n").arg(port.driver));
            write(device + QStringLiteral("/product"), port.product);
            write(device + QStringLiteral("/manufacturer"), port.manufacturer);
            write(device + QStringLiteral("/serial"), port.serial);
            if (port.vendorId >= 0)
                write(device + QStringLiteral("/idVendor"), hex(port.vendorId));
            if (port.productId >= 0)
                write(device + QStringLiteral("/idProduct"), hex(port.productId));
            ok_ = QFile::link(tty, root.filePath(QStringLiteral("class/port%1").arg(i))) && ok_;
        }
    }

    bool isValid() const { return dir_.isValid() && ok_; }

    // Put before the program and its arguments.
    QStringList wrapper() const
    {
        QStringList wrapper{QStringLiteral("unshare"), QStringLiteral("--mount"),
                            QStringLiteral("--propagation"), QStringLiteral("private")};
        // An ordinary user may bind a folder of its own in a namespace of its own.
        if (::geteuid() != 0)
            wrapper << QStringLiteral("--map-root-user");
        wrapper << QStringLiteral("sh") << QStringLiteral("-c")
                << QStringLiteral("mount --bind '%1' /sys/class/tty && exec \"$0\" \"$@\"")
                       .arg(QDir(dir_.path()).filePath(QStringLiteral("class")));
        return wrapper;
    }

private:
    static QString hex(int id) { return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')); }
    void write(const QString &path, const QString &text)
    {
        if (text.isEmpty())
            return;
        QFile file(path);
        ok_ = file.open(QIODevice::WriteOnly) && file.write(text.toUtf8() + '\n') > 0 && ok_;
    }

    QTemporaryDir dir_;
    bool ok_ = true;
};
