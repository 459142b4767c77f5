// The user's own adapter chosen from the window: the port error box's
// "Izaberi port..." button, the right-click menu of the port group, the
// dialog "Izbor porta" (its order, marks, refresh, typed device, keyboard,
// names), and a choice that opens at once and is kept for the next start.
#include "form_bench.h"
#include "main_window/port_dialog.h"
#include "port_fixtures.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTimer>

using namespace ringlatch_tests;

namespace {

// Runs the action; whenever a modal widget appears, hands it to the answer,
// which returns true once it has closed it. Returns what was answered.
int answerModals(const std::function<void()> &action, const std::function<bool(QWidget *)> &answer,
                 int expected, int timeoutMs = 5000)
{
    int answered = 0;
    QPointer<QWidget> last;
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // A modal widget left open would keep the test waiting for ever.
        if (modal != nullptr && elapsed.elapsed() > timeoutMs) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            return;
        }
        if (modal == nullptr || modal == last || !modal->isVisible())
            return;
        if (answer(modal)) {
            last = modal;
            ++answered;
        }
    });
    poll.start();
    action();
    (void)QTest::qWaitFor([&] { return answered >= expected; }, timeoutMs);
    return answered;
}

QStringList texts(const QListWidget *list)
{
    QStringList lines;
    for (int row = 0; row < list->count(); ++row)
        lines << list->item(row)->text();
    return lines;
}

// Opens the port menu of the widget by a right click and chooses its one
// entry with the keyboard; returns once the menu and what it opened are closed.
void chooseFromMenu(QWidget *widget)
{
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            poll.stop();
            menu->setActiveAction(menu->actions().constFirst());
            QTest::keyClick(menu, Qt::Key_Return);
        }
    });
    poll.start();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                            widget->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestPortChoice : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

    static QString settingsFile(const QTemporaryDir &config)
    {
        return config.filePath(QStringLiteral("Korvane/Ringlatch_1.conf"));
    }

private slots:
    void initTestCase()
    {
        // Never the user's own settings.
        QVERIFY(config_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_.path());
    }
    void init() { QDir(config_.filePath(QStringLiteral("Korvane"))).removeRecursively(); }

    void dialogLines_data()
    {
        QTest::addColumn<PortInfo>("port");
        QTest::addColumn<QString>("line");
        QTest::newRow("USB adapter")
            << usb(QStringLiteral("COM4"), 0x1a86, 0x7523, {}, QStringLiteral("USB-SERIAL CH340"))
            << QStringLiteral("COM4   USB-SERIAL CH340   1A86:7523");
        QTest::newRow("built-in") << plain(QStringLiteral("COM1"),
                                           QStringLiteral("Communications Port"))
                                  << QStringLiteral("COM1   Communications Port");
        QTest::newRow("no description")
            << plain(QStringLiteral("/dev/ttyS1")) << QStringLiteral("/dev/ttyS1");
        QTest::newRow("Bluetooth") << plain(QStringLiteral("COM5"), kBluetooth)
                                   << QStringLiteral("COM5   Standard Serial over Bluetooth "
                                                     "link   (Bluetooth)");
        QTest::newRow("rfcomm") << plain(QStringLiteral("/dev/rfcomm0"))
                                << QStringLiteral("/dev/rfcomm0   (Bluetooth)");
        QTest::newRow("a description with a line break")
            << usb(QStringLiteral("/dev/ttyUSB0"), 0x0403, 0x6001, {},
                   QStringLiteral("FT232R\r\nUSB UART"))
            << QStringLiteral("/dev/ttyUSB0   FT232R USB UART   0403:6001");
    }
    void dialogLines()
    {
        QFETCH(PortInfo, port);
        QFETCH(QString, line);
        QCOMPARE(PortDialog::lineFor(port), line);
    }

    // USB adapters first, the others after them, each in the system's
    // order. Nothing is chosen for the user: no line is current, even once
    // the list has the focus, the field is empty (it shows what COM1 is now)
    // and OK waits for a choice.
    void dialogOrderNothingChosen_data()
    {
        QTest::addColumn<QList<PortInfo>>("ports");
        QTest::addColumn<QString>("current");
        const QList<PortInfo> one{
            plain(QStringLiteral("COM1")), plain(QStringLiteral("COM5"), kBluetooth),
            usb(QStringLiteral("COM4"), 0x1a86, 0x7523, {}, QStringLiteral("USB-SERIAL CH340"))};
        QList<PortInfo> two = one;
        two.append(
            usb(QStringLiteral("COM7"), 0x0403, 0x6001, {}, QStringLiteral("USB Serial Port")));
        two.append(
            usb(QStringLiteral("COM9"), 0x1a86, 0x7523, {}, QStringLiteral("USB-SERIAL CH340")));
        QTest::newRow("current listed") << two << QStringLiteral("COM1");
        QTest::newRow("current missing, one USB adapter") << one << QStringLiteral("COM9");
        QTest::newRow("current missing, three USB adapters") << two << QStringLiteral("COM2");
        QTest::newRow("nothing listed") << QList<PortInfo>{} << QStringLiteral("COM1");
    }
    void dialogOrderNothingChosen()
    {
        QFETCH(QList<PortInfo>, ports);
        QFETCH(QString, current);
        PortDialog dialog([&] { return ports; }, current);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("Ports"));
        auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("Device"));
        QStringList expected;
        for (const PortInfo &port : PortDialog::ordered(ports))
            expected << PortDialog::lineFor(port);
        QCOMPARE(texts(list), expected);
        if (ports.size() == 5) {
            QCOMPARE(texts(list).mid(0, 3).join(u'|').count(QStringLiteral("USB")), 3);
            QVERIFY(texts(list).at(4).endsWith(QStringLiteral("(Bluetooth)")));
        }
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentRow(), -1);
        QCOMPARE(dialog.device(), QString());
        QCOMPARE(field->placeholderText(), QStringLiteral("sada: ") + current);
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("Ok"));
        QVERIFY(!ok->isEnabled());
        // Enter takes nothing: the dialog stays.
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        if (!ports.isEmpty()) {
            QTest::keyClick(list, Qt::Key_Home);
            QCOMPARE(dialog.device(), PortDialog::ordered(ports).constFirst().device);
            QVERIFY(ok->isEnabled());
        }
    }

    // An adapter plugged in while the dialog is open shows up within 2 s;
    // the line picked stays picked, and what is typed in the field stays as
    // it is, cursor and selection too.
    void dialogRefresh()
    {
        QList<PortInfo> ports{plain(QStringLiteral("COM1"))};
        PortDialog dialog([&] { return ports; }, QStringLiteral("COM1"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("Ports"));
        auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("Device"));
        QCOMPARE(list->count(), 1);
        QTest::keyClick(list, Qt::Key_Home);
        ports.append(
            usb(QStringLiteral("COM4"), 0x1a86, 0x7523, {}, QStringLiteral("USB-SERIAL CH340")));
        QElapsedTimer seen;
        seen.start();
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 2, 2000);
        QVERIFY(seen.elapsed() <= 2000);
        QCOMPARE(list->item(0)->text(), QStringLiteral("COM4   USB-SERIAL CH340   1A86:7523"));
        QVERIFY(list->currentItem());
        QCOMPARE(list->currentItem()->text(), QStringLiteral("COM1"));
        QCOMPARE(dialog.device(), QStringLiteral("COM1"));

        // Typing while the list is read again: "/dev/" and "serial/" go in
        // where the cursor is, whatever the list does meanwhile.
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, QStringLiteral("/dev/ttyUSB"));
        field->setCursorPosition(5);
        ports.removeLast();
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, 2000);
        QCOMPARE(field->cursorPosition(), 5);
        QTest::keyClicks(field, QStringLiteral("serial/"));
        QCOMPARE(field->text(), QStringLiteral("/dev/serial/ttyUSB"));
        QCOMPARE(list->currentRow(), -1); // the name typed is the choice now
        field->setSelection(5, 7);
        ports.append(usb(QStringLiteral("COM4"), 0x1a86, 0x7523));
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 2, 2000);
        QCOMPARE(field->selectedText(), QStringLiteral("serial/"));
        QCOMPARE(QApplication::focusWidget(), field);
    }

    // From the keyboard alone: arrows choose, Enter is OK, Esc is Cancel; a
    // device that is not listed is typed; one with control characters is
    // refused with a box and the dialog stays.
    void dialogKeyboard()
    {
        const QList<PortInfo> ports{
            plain(QStringLiteral("COM1")),
            usb(QStringLiteral("COM4"), 0x1a86, 0x7523, {}, QStringLiteral("CH340"))};
        {
            PortDialog dialog([&] { return ports; }, QStringLiteral("COM4"));
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QWidget *focused = QApplication::focusWidget();
            QCOMPARE(focused, dialog.findChild<QListWidget *>(QStringLiteral("Ports")));
            QTest::keyClick(focused, Qt::Key_Down);
            QCOMPARE(dialog.device(), QStringLiteral("COM4"));
            QTest::keyClick(focused, Qt::Key_Down);
            QCOMPARE(dialog.device(), QStringLiteral("COM1"));
            QTest::keyClick(focused, Qt::Key_Return);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.device(), QStringLiteral("COM1"));
        }
        {
            PortDialog dialog([&] { return ports; }, QStringLiteral("COM4"));
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
        {
            PortDialog dialog([&] { return ports; }, QStringLiteral("COM4"));
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // Alt+U reaches the field by its label.
            QTest::keyClick(&dialog, Qt::Key_U, Qt::AltModifier);
            auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("Device"));
            QCOMPARE(QApplication::focusWidget(), field);
            QTest::keyClicks(field, QStringLiteral("/dev/ttyS9"));
            QTest::keyClick(field, Qt::Key_Return);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.device(), QStringLiteral("/dev/ttyS9"));
        }
        {
            PortDialog dialog([&] { return ports; }, QStringLiteral("COM4"));
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("Device"));
            field->setText(QStringLiteral("COM4\x1b[2J"));
            const QList<SeenBox> seen = catchBoxes([&] { dialog.accept(); });
            QCOMPARE(seen.size(), 1);
            QCOMPARE(seen.at(0).icon, QMessageBox::Critical);
            QCOMPARE(seen.at(0).text, QStringLiteral("Naziv uredjaja ne sme biti prazan ni "
                                                     "sadrzati kontrolne znakove."));
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
    }

    // A screen reader names everything in the dialog.
    void dialogNames()
    {
        PortDialog dialog([] { return QList<PortInfo>{plain(QStringLiteral("COM1"))}; },
                          QStringLiteral("COM1"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&dialog);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Izbor porta"));
        QStringList names;
        QStringList unnamed;
        for (QWidget *w : dialog.findChildren<QWidget *>()) {
            if (w->focusPolicy() == Qt::NoFocus || !w->isVisible())
                continue;
            const QString name = QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
            (name.trimmed().isEmpty() ? unnamed : names) << name;
        }
        QCOMPARE(unnamed, QStringList());
        names.sort();
        QCOMPARE(names, QStringList({"OK", "Otkazi", "Portovi", "Uredjaj"}));
    }

    // The port error box has "Izaberi port..." beside OK where the system
    // lists a port; it leads to the dialog, whose OK opens the device at
    // once as COM1 and keeps it: a restarted window opens it without asking.
    void chosenFromTheBox()
    {
        QTemporaryDir adapterDir;
        const QString adapterPath = adapterDir.filePath(QStringLiteral("ttyUSB0"));
        SimDevice adapter(adapterPath);
        const PortLister ports = [&] {
            return QList<PortInfo>{
                plain(QStringLiteral("/dev/ttyS0")),
                usb(adapterPath, 0x1a86, 0x7523, {}, QStringLiteral("USB Serial"))};
        };
        Bench bench(false); // COM1 missing
        bench.ports = ports;
        bench.portOption = QString();
        // The default COM1 of the build is not this test's: remembered, the
        // missing device is the window's COM1.
        QVERIFY(PortMemory().save(RememberedPort::of(bench.com1, {})));

        QStringList buttons;
        QString preselected;
        QString chosen;
        int step = 0;
        const int answered = answerModals(
            [&] {
                bench.form = std::make_unique<Form1>(QString(), nullptr, ports);
                bench.form->show();
            },
            [&](QWidget *modal) {
                if (auto *box = qobject_cast<QMessageBox *>(modal); box && step == 0) {
                    for (QAbstractButton *b : box->buttons())
                        buttons << b->text();
                    for (QAbstractButton *b : box->buttons()) {
                        if (b->text() == QStringLiteral("Izaberi port..."))
                            b->click();
                    }
                    ++step;
                    return true;
                }
                if (auto *dialog = qobject_cast<PortDialog *>(modal); dialog && step == 1) {
                    // Nothing is chosen for the user; Home picks the first
                    // line, the USB adapter, and Enter takes it.
                    preselected = dialog->device();
                    QTest::keyClick(dialog->focusWidget(), Qt::Key_Home);
                    chosen = dialog->device();
                    QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
                    ++step;
                    return true;
                }
                return false;
            },
            2);
        QCOMPARE(answered, 2);
        QCOMPARE(preselected, QString());
        QCOMPARE(chosen, adapterPath);
        buttons.sort();
        QCOMPARE(buttons, QStringList({"Izaberi port...", "OK"}));
        QTRY_VERIFY(bench.port()->isOpen());
        QCOMPARE(bench.port()->device(), adapterPath);
        QVERIFY(bench.find<QRadioButton>("Option1")->isChecked());
        QCOMPARE(
            bench.find<QRadioButton>("Option1")->toolTip(),
            QStringLiteral("COM1 je %1 (USB Serial). Desni klik: izbor porta.").arg(adapterPath));
        QCOMPARE(bench.find<QRadioButton>("Option1")->accessibleDescription(),
                 bench.find<QRadioButton>("Option1")->toolTip());
        QCOMPARE(PortMemory().load().device, adapterPath);
        QCOMPARE(usbIds(PortMemory().load()), QStringLiteral("1A86:7523"));
        bench.form.reset();
        QVERIFY(QTest::qWaitFor(
            [&] { return adapter.nodeEvents().endsWith(QStringLiteral("close")); }));

        // Restarted: no box, the adapter open.
        const QList<SeenBox> seen = catchBoxes(
            [&] {
                bench.form = std::make_unique<Form1>(QString(), nullptr, ports);
                bench.form->show();
            },
            0, 200);
        QCOMPARE(seen.size(), 0);
        QVERIFY(bench.port()->isOpen());
        QCOMPARE(bench.port()->device(), adapterPath);
    }

    // Where choosing cannot help: nothing listed.
    void noChoiceWithoutPorts()
    {
        Bench bench(false);
        bench.ports = [] { return QList<PortInfo>{}; };
        const QList<SeenBox> seen = bench.start(1);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.at(0).buttons, QStringList{QStringLiteral("OK")});
    }

    // Cancel changes nothing: the same device, nothing kept.
    void cancelChangesNothing()
    {
        Bench bench;
        bench.ports = [] {
            return QList<PortInfo>{
                usb(QStringLiteral("/dev/ttyUSB7"), 0x1a86, 0x7523, {}, QStringLiteral("CH340"))};
        };
        QCOMPARE(bench.start().size(), 0);
        const QString before = bench.device->nodeEvents();
        const int answered =
            answerModals([&] { chooseFromMenu(bench.find<QWidget>("Option1")); },
                         [](QWidget *modal) {
                             auto *dialog = qobject_cast<PortDialog *>(modal);
                             if (dialog == nullptr)
                                 return false;
                             QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
                             return true;
                         },
                         1);
        QCOMPARE(answered, 1);
        QVERIFY(bench.port()->isOpen());
        QCOMPARE(bench.port()->device(), bench.com1);
        QCOMPARE(bench.device->nodeEvents(), before);
        QVERIFY(!QFile::exists(settingsFile(config_)) || PortMemory().load().isNull());
    }

    // OK on a device that cannot be opened: the box says why over the
    // dialog, which stays open with the choice; COM1 stays open on its
    // device and nothing is kept. Cancel then changes nothing either.
    void choiceThatCannotOpen()
    {
        Bench bench;
        bench.ports = [] {
            return QList<PortInfo>{usb(QStringLiteral("/dev/ttyUSB7"), 0x1a86, 0x7523)};
        };
        QCOMPARE(bench.start().size(), 0);
        const QString before = bench.device->nodeEvents();
        const QString typo = bench.dir.filePath(QStringLiteral("ttyUSB9"));
        QStringList boxText;
        QString fieldAfter;
        bool dialogStayed = false;
        int step = 0;
        const int answered = answerModals(
            [&] { chooseFromMenu(bench.find<QWidget>("Option1")); },
            [&](QWidget *modal) {
                if (auto *dialog = qobject_cast<PortDialog *>(modal); dialog && step == 0) {
                    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("Device"));
                    QTest::keyClick(dialog, Qt::Key_U, Qt::AltModifier);
                    QTest::keyClicks(field, typo);
                    ++step;
                    // The box comes up inside the key press and is answered
                    // below; then the dialog is still there.
                    QTimer::singleShot(0, dialog, [&, dialog, field] {
                        QTest::keyClick(field, Qt::Key_Return);
                        dialogStayed = dialog->isVisible();
                        fieldAfter = dialog->device();
                        QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
                    });
                    return true;
                }
                if (auto *box = qobject_cast<QMessageBox *>(modal); box && step == 1) {
                    boxText = box->text().split(QStringLiteral("\r\n"));
                    for (QAbstractButton *button : box->buttons())
                        boxText << QStringLiteral("[%1]").arg(button->text());
                    ++step;
                    box->accept();
                    return true;
                }
                return false;
            },
            2);
        QCOMPARE(answered, 2);
        QCOMPARE(boxText.value(0), QStringLiteral("Greska na portu COM1"));
        QCOMPARE(boxText.value(1), typo + QStringLiteral(": No such file or directory"));
        // Over the dialog, the box offers no second one.
        QVERIFY2(!boxText.contains(QStringLiteral("[Izaberi port...]")),
                 qPrintable(boxText.join(u'|')));
        QVERIFY(dialogStayed);
        QCOMPARE(fieldAfter, typo);
        QVERIFY(bench.port()->isOpen());
        QCOMPARE(bench.port()->device(), bench.com1);
        QCOMPARE(bench.device->nodeEvents(), before); // never closed
        QVERIFY(PortMemory().load().isNull());
        bench.device->setAnswer("o");
        bench.text1()->setText(QStringLiteral("0641234567"));
        QCOMPARE(bench.click("Command1").value(0).text, QString::fromLatin1(kStoredMessage));
        QCOMPARE(bench.device->received(), QByteArray("d0641234567"));
    }

    // One dialog at a time: while it is open, a port failure's box offers no
    // other, and the menu's entry is off.
    void oneDialogAtATime()
    {
        Bench bench;
        bench.ports = [] { return QList<PortInfo>{plain(QStringLiteral("/dev/ttyS0"))}; };
        QCOMPARE(bench.start().size(), 0);
        QStringList failureButtons;
        bool menuOff = false;
        int step = 0;
        const int answered = answerModals(
            [&] { chooseFromMenu(bench.find<QWidget>("Option1")); },
            [&](QWidget *modal) {
                if (auto *dialog = qobject_cast<PortDialog *>(modal); dialog && step == 0) {
                    ++step;
                    bench.device->vanish(); // its box comes up over the dialog
                    return true;
                }
                if (auto *box = qobject_cast<QMessageBox *>(modal); box && step == 1) {
                    for (QAbstractButton *button : box->buttons())
                        failureButtons << button->text();
                    ++step;
                    box->accept();
                    return true;
                }
                if (auto *dialog = qobject_cast<PortDialog *>(modal); dialog && step == 2) {
                    QTimer::singleShot(50, [&] {
                        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                            menuOff = !menu->actions().constFirst()->isEnabled();
                            menu->close();
                        }
                    });
                    QContextMenuEvent event(
                        QContextMenuEvent::Mouse, QPoint(5, 5),
                        bench.find<QWidget>("Option1")->mapToGlobal(QPoint(5, 5)));
                    QApplication::sendEvent(bench.find<QWidget>("Option1"), &event);
                    ++step;
                    dialog->reject();
                    return true;
                }
                return false;
            },
            3);
        QCOMPARE(answered, 3);
        QCOMPARE(failureButtons, QStringList{QStringLiteral("OK")});
        QVERIFY(menuOff);
    }

    // A right click on the port group or either button offers the choice.
    void rightClickMenu_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::newRow("group") << QStringLiteral("Frame1");
        QTest::newRow("COM1") << QStringLiteral("Option1");
        QTest::newRow("COM2") << QStringLiteral("Option2");
    }
    void rightClickMenu()
    {
        QFETCH(QString, widget);
        Bench bench;
        QCOMPARE(bench.start().size(), 0);
        auto *target = bench.form->findChild<QWidget *>(widget);
        QStringList actions;
        QTimer::singleShot(50, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (menu == nullptr)
                return;
            for (QAction *action : menu->actions())
                actions << action->text();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                target->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(target, &event);
        QTRY_COMPARE(actions, QStringList{QStringLiteral("Izaberi port...")});
        // Nothing else changed: COM1 still open, COM2 not selected.
        QVERIFY(bench.port()->isOpen());
        QVERIFY(bench.find<QRadioButton>("Option1")->isChecked());
    }
};

QTEST_MAIN(TestPortChoice)
#include "tst_port_choice.moc"
