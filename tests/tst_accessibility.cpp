/*
 * Checks the main window as assistive technology sees it, through QAccessible interfaces.
 * initTestCase builds one Form1 on a WindowPort path and shows it; every later test queries that
 * same window, and cleanupTestCase destroys it. The widgets table pairs each object name with its
 * expected role, name and description, and everyWidgetIsInTheTable compares the table against the
 * window's actual children so the two cannot drift apart. collect walks the accessibility tree
 * depth first and feeds both the search for unnamed elements and the message-box checks, which
 * read a box shown as an alert.
 */
#include "box_catcher.h"
#include "main_window/form1.h"
#include "main_window/message_box.h"
#include "window_port.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <memory>

using namespace ringlatch;

namespace {

// Builds one line for a failure message: the object's name (empty when the interface has no
// QObject), the accessible name in quotes, and the role as its integer enum value.
QString describe(QAccessibleInterface *iface)
{
    // The two-argument arg fills %1 and %2 in one pass, so an object name that itself contains
    // "%2" is not substituted a second time; the role then goes into %3 by a separate call.
    return QStringLiteral("%1 \"%2\" (role %3)")
        .arg(iface->object() ? iface->object()->objectName() : QString(),
             iface->text(QAccessible::Name))
        .arg(int(iface->role()));
}

// Every element below iface, depth first.
void collect(QAccessibleInterface *iface, QList<QAccessibleInterface *> &out)
{
    // iface itself is not added, only what lies below it.
    for (int i = 0; i < iface->childCount(); ++i) {
        // A null child is skipped along with everything below it.
        if (QAccessibleInterface *child = iface->child(i)) {
            out += child;
            // Each child is appended before its own children, so the list is in pre-order: a group
            // comes before the buttons inside it.
            collect(child, out);
        }
    }
}

} // namespace

// Registered so that QTest::addColumn and QFETCH can carry a role in the widgets table.
Q_DECLARE_METATYPE(QAccessible::Role)

// The window as a screen reader gets it: what each element is and what it is
// called, through the same interfaces Qt hands to AT-SPI and UI Automation.
class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The window is built and shown inside catchBoxes, which returns every box it saw;
        // starting up must show none.
        const QList<SeenBox> boxes = catchBoxes(
            [&] {
                form_ = std::make_unique<Form1>(port_.path());
                form_->show();
                QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
            },
            0, 50);
        QVERIFY(boxes.isEmpty());
    }
    // Runs after the last test, so every test shares the one window built in initTestCase.
    void cleanupTestCase() { form_.reset(); }

    void widgets_data()
    {
        // The same text is the field's description and the label's name, so the label that
        // explains the field is also what describes it to a screen reader.
        const QString instruction =
            QStringLiteral("Ukucajte broj telefona sa koga ce te paliti relej. Max 20 cifara.");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        // The row's name is the widget's object name; rows given no description expect an empty
        // Description text.
        auto row = [](const char *widget, QAccessible::Role role, const QString &name,
                      const QString &description = {}) {
            QTest::newRow(widget) << QString::fromLatin1(widget) << role << name << description;
        };
        row("Form1", QAccessible::Window, QStringLiteral("Ringlatch v1 :: Korvane ::"));
        row("Picture1", QAccessible::Graphic, QStringLiteral("Ringlatch"));
        row("Label2", QAccessible::StaticText, QStringLiteral("Broj "));
        // The field's name is "Broj" without the blank that Label2's own caption keeps, so the
        // name is not a verbatim copy of the label.
        row("Text1", QAccessible::EditableText, QStringLiteral("Broj"), instruction);
        row("Label1", QAccessible::StaticText, instruction);
        row("Frame1", QAccessible::Grouping, QStringLiteral("Port"));
        row("Option1", QAccessible::RadioButton, QStringLiteral("COM1"));
        row("Option2", QAccessible::RadioButton, QStringLiteral("COM2"));
        row("Command1", QAccessible::Button, QStringLiteral("Posalji "));
        row("Command2", QAccessible::Button, QStringLiteral("Iscitaj"));
        row("Command3", QAccessible::Button, QStringLiteral("O programu"));
    }
    void widgets()
    {
        QFETCH(QString, widget);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        // The window is not its own child, so findChild could never return it; its row is
        // recognised by comparing object names.
        QObject *object =
            widget == form_->objectName() ? form_.get() : form_->findChild<QWidget *>(widget);
        QVERIFY(object);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
        QVERIFY(iface);
        QCOMPARE(iface->role(), role);
        QCOMPARE(iface->text(QAccessible::Name), name);
        // This description contains the port's path, which differs from run to run, so it is
        // checked by prefix and suffix here and the table's empty description is skipped by the
        // early return.
        if (widget == QStringLiteral("Option1")) {
            // Which device COM1 is, with the system's description of it where
            // it has one, and how to choose another.
            const QString said = iface->text(QAccessible::Description);
            QVERIFY2(said.startsWith(QStringLiteral("COM1 je %1").arg(port_.path())) &&
                         said.endsWith(QStringLiteral(". Desni klik: izbor porta.")),
                     qPrintable(said));
            // The tooltip must be exactly the description, so a sighted user and a screen-reader
            // user are told the same thing.
            QCOMPARE(static_cast<QWidget *>(object)->toolTip(), said);
            return;
        }
        QCOMPARE(iface->text(QAccessible::Description), description);
    }

    // A widget added to the window without a row above fails here.
    void everyWidgetIsInTheTable()
    {
        // findChildren searches recursively, so the radio buttons inside Frame1 are included;
        // sorting makes the comparison independent of creation order.
        const auto children = form_->findChildren<QWidget *>();
        QStringList names;
        for (const QWidget *w : children)
            names += w->objectName();
        names.sort();
        QCOMPARE(names, QStringList({"Command1", "Command2", "Command3", "Frame1", "Label1",
                                     "Label2", "Option1", "Option2", "Picture1", "Text1"}));
    }

    // Tabbing through the window, a screen reader has a name to say at every
    // stop; nothing in the window is an unnamed element.
    void nothingUnnamed()
    {
        QList<QAccessibleInterface *> all;
        collect(QAccessible::queryAccessibleInterface(form_.get()), all);
        // Ten is the number of widgets in the table, so the accessibility tree has neither extra
        // nor hidden elements.
        QCOMPARE(all.size(), 10);
        int focusable = 0;
        QStringList unnamed;
        for (QAccessibleInterface *iface : all) {
            if (iface->state().focusable)
                ++focusable;
            // Trimming makes a name of blanks only count as unnamed, while a name such as "Broj "
            // with its trailing blank still passes.
            if (iface->text(QAccessible::Name).trimmed().isEmpty())
                unnamed += describe(iface);
        }
        // Six matches the table's one edit field, two radio buttons and three buttons; labels, the
        // picture and the frame take no focus.
        QCOMPARE(focusable, 6);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));
    }

    // The label is tied to the field it names, and still shows its caption
    // as designed, trailing blank and all.
    void fieldLabelledByItsLabel()
    {
        auto *label = form_->findChild<QLabel *>(QStringLiteral("Label2"));
        auto *field = form_->findChild<QWidget *>(QStringLiteral("Text1"));
        QCOMPARE(label->text(), QStringLiteral("Broj "));
        // Setting Label2 as the field's buddy is what makes Qt report the label relation checked
        // below.
        QCOMPARE(label->buddy(), field);
        const auto relations =
            QAccessible::queryAccessibleInterface(field)->relations(QAccessible::Label);
        // Exactly one label relation, and it must lead back to Label2 rather than to Label1.
        QCOMPARE(relations.size(), 1);
        QCOMPARE(relations.first().first->object(), label);
    }

    // The boxes, Ctrl+C copy handler included, are read as alerts titled as
    // shown, with their whole text.
    void messageBoxes_data()
    {
        // The style travels as an int and is cast back to BoxStyle when the box is built, so
        // BoxStyle needs no metatype registration.
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << int(BoxStyle::Plain) << QStringLiteral("Ringlatch_1")
                           << QStringLiteral("Nepostoji COM2");
        QTest::newRow("16") << int(BoxStyle::Critical) << QStringLiteral("Ringlatch_1")
                            << QStringLiteral("Greska na portu COM1\r\nNo such file or directory");
        QTest::newRow("64") << int(BoxStyle::Information) << QStringLiteral("O programu")
                            << aboutMessage();
    }
    void messageBoxes()
    {
        QFETCH(int, style);
        QFETCH(QString, title);
        QFETCH(QString, text);
        MessageBox box(form_.get(), text, BoxStyle(style), title);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Ctrl+C is pressed before the box is inspected, so the checks below run on the box as it
        // stands after its copy handler has run.
        QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);

        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&box);
        QCOMPARE(iface->role(), QAccessible::AlertMessage);
        QCOMPARE(iface->text(QAccessible::Name), title);
        QList<QAccessibleInterface *> all;
        collect(iface, all);
        QStringList texts;
        QStringList buttons;
        for (QAccessibleInterface *child : all) {
            // Every static text in the box is gathered; contains then requires one of them to
            // equal the whole expected text exactly, the CR LF of the "16" row included.
            if (child->role() == QAccessible::StaticText)
                texts += child->text(QAccessible::Name);
            if (child->role() == QAccessible::Button)
                buttons += child->text(QAccessible::Name);
        }
        QVERIFY2(texts.contains(text), qPrintable(texts.join(u'|')));
        // The box must offer exactly one button, named OK.
        QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
    }

private:
    // Declared before form_, so the port exists when the window is built from its path and is
    // destroyed only after the window.
    WindowPort port_;
    std::unique_ptr<Form1> form_;
};

// A full application object is needed because the test shows real widgets and message boxes.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
