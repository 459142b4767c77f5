#pragma once

#include "device_link/port_listing.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QDialogButtonBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace ringlatch {

// The dialog "Izbor porta": the system's ports, one line each with name,
// description and VID:PID, USB adapters first, Bluetooth ones marked; the
// list follows what is plugged in while the dialog is open. A field takes a
// device that is not listed. Nothing is chosen until the user picks a line
// or types a name; OK (Enter) tries the device chosen, and the dialog closes
// only once it has been taken; Cancel (Esc) changes nothing.
class PortDialog : public QDialog {
    Q_OBJECT
public:
    // current: the device that is COM1 now, shown in the empty field.
    PortDialog(PortLister lister, const QString &current, QWidget *parent = nullptr);

    // What OK does with the device chosen: nothing where it was taken, or
    // the lines of the box that says why not (the dialog then stays open,
    // with the choice). Without it, OK takes any acceptable name.
    using Choice = std::function<QStringList(const QString &device)>;
    void setChoice(Choice choice) { choice_ = std::move(choice); }

    // The device in the field.
    QString device() const;

    // How often the list is read again while the dialog is open.
    static constexpr int kRefreshMs = 1000;

    // One line of the list: "COM4   USB-SERIAL CH340   1A86:7523".
    static QString lineFor(const PortInfo &port);
    // USB adapters first, then the ports without USB IDs; each group in the
    // system's order.
    static QList<PortInfo> ordered(const QList<PortInfo> &ports);

    void accept() override;

private:
    void refresh();
    void showPorts(const QList<PortInfo> &ports);

    PortLister lister_;
    Choice choice_;
    QList<PortInfo> shown_;
    QString picked_; // the device of the line the user picked
    QListWidget *list_ = nullptr;
    QLineEdit *field_ = nullptr;
    QDialogButtonBox *buttons_ = nullptr;
    QPushButton *ok_ = nullptr;
    QTimer *refresh_ = nullptr;
};

inline constexpr char kChoosePortTitle[] = "Izbor porta";
inline constexpr char kChoosePortCaption[] = "Izaberi port...";

} // namespace ringlatch
