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
    // What COM1 is now, until the user chooses.
    if (!current.isEmpty())
        field_->setPlaceholderText(QStringLiteral("sada: %1").arg(current));
    fieldLabel->setBuddy(field_);

    buttons_ = new QDialogButtonBox(this);
    ok_ = buttons_->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel =
        buttons_->addButton(QStringLiteral("Otkazi"), QDialogButtonBox::RejectRole);
    ok_->setObjectName(QStringLiteral("Ok"));
    cancel->setObjectName(QStringLiteral("Cancel"));
    ok_->setDefault(true);
    ok_->setAutoDefault(true);
    // Nothing to take until a line is picked or a name typed.
    ok_->setEnabled(false);
    connect(field_, &QLineEdit::textChanged, this,
            [this](const QString &text) { ok_->setEnabled(!text.trimmed().isEmpty()); });
    connect(buttons_, &QDialogButtonBox::accepted, this, &PortDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &PortDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(listLabel);
    layout->addWidget(list_);
    layout->addWidget(fieldLabel);
    layout->addWidget(field_);
    layout->addWidget(buttons_);
    resize(440, 300);

    // The line the user picks names its device in the field; a double click
    // chooses it. (Enter is the OK button's, from the list as from the field.)
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (item == nullptr)
            return;
        picked_ = item->data(kDeviceRole).toString();
        field_->setText(picked_);
    });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    // A name typed over a picked line is the choice now.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!picked_.isEmpty() && text.trimmed() != picked_) {
            picked_.clear();
            const QSignalBlocker quiet(list_);
            list_->setCurrentIndex(QModelIndex());
        }
    });

    showPorts(ordered(lister_ ? lister_() : QList<PortInfo>{}));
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
    if (choice_) {
        // Not taken: the box says why, and the choice stays to be corrected.
        if (const QStringList refused = choice_(device()); !refused.isEmpty()) {
            showMessage(this, refused.join(QStringLiteral("\r\n")), BoxStyle::Critical);
            field_->setFocus();
            return;
        }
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
    if (now != before)
        showPorts(ports);
}

void PortDialog::showPorts(const QList<PortInfo> &ports)
{
    // The field is the user's and is never touched here: what is typed, the
    // cursor and the selection stay. The line picked stays picked where it
    // is still listed; otherwise no line is current.
    shown_ = ports;
    const bool hadFocus = list_->hasFocus();
    const QSignalBlocker quiet(list_);
    list_->clear();
    int pickedRow = -1;
    for (const PortInfo &port : ports) {
        auto *item = new QListWidgetItem(lineFor(port), list_);
        item->setData(kDeviceRole, port.device);
        if (!picked_.isEmpty() && port.device == picked_)
            pickedRow = list_->count() - 1;
    }
    // Set even where no line is picked: a list given the focus with no
    // current line makes its first line current of itself.
    list_->setCurrentIndex(pickedRow >= 0 ? list_->model()->index(pickedRow, 0) : QModelIndex());
    if (hadFocus)
        list_->setFocus();
}

} // namespace ringlatch
