#pragma once

#include "device_link/port_report.h"

#include <QDialog>
#include <QList>
#include <QString>

class QDialogButtonBox;
class QLineEdit;
class QListWidget;
class QTimer;

namespace ringlatch {

// The dialog "Izbor porta": the system's ports, one line each with name,
// description and VID:PID, USB adapters first, Bluetooth ones marked; the
// list follows what is plugged in while the dialog is open. A field takes a
// device that is not listed. OK (Enter) gives the device chosen; Cancel (Esc)
// gives nothing.
class PortDialog : public QDialog {
    Q_OBJECT
public:
    // current: the device that is COM1 now, preselected where listed.
    PortDialog(PortLister lister, const QString &current, QWidget *parent = nullptr);

    // The device in the field.
    QString device() const;

    // How often the list is read again while the dialog is open.
    static constexpr int kRefreshMs = 1000;

    // One line of the list: "COM4   USB-SERIAL CH340   1A86:7523".
    static QString lineFor(const PortInfo &port);
    // USB adapters first, then the ports without USB IDs; each group in the
    // system's order.
    static QList<PortInfo> ordered(const QList<PortInfo> &ports);
    static bool isBluetooth(const PortInfo &port);

    void accept() override;

private:
    void refresh();
    void showPorts(const QList<PortInfo> &ports);

    PortLister lister_;
    QList<PortInfo> shown_;
    QListWidget *list_ = nullptr;
    QLineEdit *field_ = nullptr;
    QDialogButtonBox *buttons_ = nullptr;
    QTimer *refresh_ = nullptr;
};

inline constexpr char kChoosePortTitle[] = "Izbor porta";
inline constexpr char kChoosePortCaption[] = "Izaberi port...";

} // namespace ringlatch
