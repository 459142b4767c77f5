#include "main_window/port_dialog.h"

#include "device_link/one_line.h"
#include "device_link/remembered_port.h"
#include "main_window/message_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace ringlatch {

namespace {

constexpr int kDeviceRole = Qt::UserRole;

const QString kGap = QStringLiteral("   ");

} // namespace

PortDialog::PortDialog(PortLister lister, const QString &current, QWidget *parent)
    : QDialog(parent), lister_(std::move(lister))
{
    setObjectName(QStringLiteral("PortDialog"));
    setWindowTitle(QString::fromLatin1(kChoosePortTitle));
    setModal(true);

    auto *listLabel = new QLabel(QStringLiteral("&Portovi:"), this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("Ports"));
    list_->setAccessibleName(QStringLiteral("Portovi"));
    list_->setAccessibleDescription(
        QStringLiteral("Serijski portovi koje sistem poznaje; USB adapteri su prvi."));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    listLabel->setBuddy(list_);

    auto *fieldLabel = new QLabel(QStringLiteral("&Uredjaj:"), this);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("Device"));
    field_->setAccessibleName(QStringLiteral("Uredjaj"));
    field_->setAccessibleDescription(
        QStringLiteral("Port koji ce biti COM1; moze se upisati i uredjaj koji nije na spisku."));
    fieldLabel->setBuddy(field_);

    buttons_ = new QDialogButtonBox(this);
    QPushButton *ok = buttons_->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel =
        buttons_->addButton(QStringLiteral("Otkazi"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("Ok"));
    cancel->setObjectName(QStringLiteral("Cancel"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    connect(buttons_, &QDialogButtonBox::accepted, this, &PortDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &PortDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(listLabel);
    layout->addWidget(list_);
    layout->addWidget(fieldLabel);
    layout->addWidget(field_);
    layout->addWidget(buttons_);
    resize(440, 300);

    // The chosen line names the device in the field; a double click chooses it.
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (item != nullptr)
            field_->setText(item->data(kDeviceRole).toString());
    });
    // (Enter is the OK button's, from the list as from the field.)
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });

    const QList<PortInfo> ports = ordered(lister_ ? lister_() : QList<PortInfo>{});
    showPorts(ports);
    // The current COM1 where it is listed; otherwise the only USB adapter.
    QString preselected;
    if (std::any_of(ports.cbegin(), ports.cend(),
                    [&](const PortInfo &port) { return port.device == current; })) {
        preselected = current;
    } else if (std::count_if(ports.cbegin(), ports.cend(),
                             [](const PortInfo &port) { return port.hasUsbIds; }) == 1) {
        preselected = ports.constFirst().device;
    }
    for (int row = 0; row < list_->count(); ++row) {
        if (list_->item(row)->data(kDeviceRole).toString() == preselected)
            list_->setCurrentRow(row);
    }
    if (preselected.isEmpty())
        field_->setText(current);
    list_->setFocus();

    refresh_ = new QTimer(this);
    refresh_->setInterval(kRefreshMs);
    connect(refresh_, &QTimer::timeout, this, &PortDialog::refresh);
    refresh_->start();
}

QString PortDialog::device() const
{
    return field_->text().trimmed();
}

QString PortDialog::lineFor(const PortInfo &port)
{
    QStringList parts{port.device};
    const QString description = oneLine(port.description);
    if (!description.isEmpty())
        parts.append(description);
    if (port.hasUsbIds)
        parts.append(usbIds(port));
    else if (isBluetooth(port))
        parts.append(QStringLiteral("(Bluetooth)"));
    return parts.join(kGap);
}

QList<PortInfo> PortDialog::ordered(const QList<PortInfo> &ports)
{
    QList<PortInfo> sorted = ports;
    std::stable_sort(sorted.begin(), sorted.end(), [](const PortInfo &a, const PortInfo &b) {
        return a.hasUsbIds && !b.hasUsbIds;
    });
    return sorted;
}

bool PortDialog::isBluetooth(const PortInfo &port)
{
    return port.description.contains(QStringLiteral("Bluetooth"), Qt::CaseInsensitive) ||
           port.device.startsWith(QStringLiteral("/dev/rfcomm"));
}

void PortDialog::accept()
{
    if (!acceptableDeviceName(device())) {
        showMessage(this,
                    QStringLiteral("Naziv uredjaja ne sme biti prazan ni sadrzati kontrolne "
                                   "znakove."),
                    BoxStyle::Critical);
        field_->setFocus();
        return;
    }
    refresh_->stop();
    QDialog::accept();
}

void PortDialog::refresh()
{
    const QList<PortInfo> ports = ordered(lister_ ? lister_() : QList<PortInfo>{});
    QStringList now;
    QStringList before;
    for (const PortInfo &port : ports)
        now.append(lineFor(port));
    for (const PortInfo &port : std::as_const(shown_))
        before.append(lineFor(port));
    if (now == before)
        return;
    // The field keeps what it holds; the line of that device stays chosen.
    const QString kept = field_->text();
    const bool hadFocus = list_->hasFocus();
    showPorts(ports);
    const QSignalBlocker quiet(list_);
    for (int row = 0; row < list_->count(); ++row) {
        if (list_->item(row)->data(kDeviceRole).toString() == kept.trimmed())
            list_->setCurrentRow(row);
    }
    field_->setText(kept);
    if (hadFocus)
        list_->setFocus();
}

void PortDialog::showPorts(const QList<PortInfo> &ports)
{
    shown_ = ports;
    const QSignalBlocker quiet(list_);
    list_->clear();
    for (const PortInfo &port : ports) {
        auto *item = new QListWidgetItem(lineFor(port), list_);
        item->setData(kDeviceRole, port.device);
    }
}

} // namespace ringlatch
