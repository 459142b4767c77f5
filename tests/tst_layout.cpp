/*
 * Tests of the main window's layout under Qt Test, where each slot builds a fresh Shown that opens
 * Form1 on a WindowPort path and fails if any message box appears while the window comes up. The
 * slots then check the fixed size, title and icon, each widget's place, caption and font, caption
 * fit, tab order, the Alt+P mnemonic, clicks that must not take focus, and where the banner is
 * painted. Data-driven slots get their rows from the matching _data function through QFETCH.
 */
#include "box_catcher.h"
#include "caption_fit.h"
#include "main_window/banner.h"
#include "main_window/design_fonts.h"
#include "main_window/form1.h"
#include "window_port.h"

#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

using namespace ringlatch;

namespace {

// The window, shown on a port that works where a simulated device exists.
struct Shown {
    // Declared before form, so the port is built first and, since members are destroyed in reverse
    // order, outlives the window.
    WindowPort port;
    std::unique_ptr<Form1> form;

    Shown()
    {
        // The form is created and shown inside the catch, so a box raised during construction or
        // the first show is collected instead of blocking.
        const QList<SeenBox> boxes = catchBoxes(
            [&] {
                form = std::make_unique<Form1>(port.path());
                form->show();
                QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            },
            0, 300);
        // Whatever a test of the layout checks, a box over the window spoils it.
        QVERIFY2(boxes.isEmpty(),
                 qPrintable(QStringLiteral("unexpected box: ") + boxes.value(0).text));
    }
    // findChild searches all descendants by objectName and gives nullptr when none matches, which
    // the callers check with QVERIFY.
    QWidget *widget(const QString &name) const { return form->findChild<QWidget *>(name); }
    QString focusName() const
    {
        QWidget *w = QApplication::focusWidget();
        // With no focus widget this gives an empty string, so focus comparisons fail instead of
        // dereferencing null.
        return w ? w->objectName() : QString();
    }
};

// Gives the text each widget type shows; the four types are distinct, so the order of the casts
// does not matter, and any other type gives an empty string.
QString caption(const QWidget *w)
{
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        return g->title();
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    return QString();
}

// The bounding box of everything painted into a transparent image.
QRect paintedArea(const QImage &image)
{
    // Starts as a null rect, and uniting a null rect with a pixel gives that pixel, so pixels at
    // (0,0) and (3,2) end as QRect(0,0,4,3); nothing painted leaves it null.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class TestLayout : public QObject {
    Q_OBJECT
private slots:
    void window()
    {
        Shown shown;
        QCOMPARE(shown.form->windowTitle(), QStringLiteral("Ringlatch v1 :: Korvane ::"));
        // Size, minimum and maximum all equal, so the window cannot be resized.
        QCOMPARE(shown.form->size(), QSize(329, 224));
        QCOMPARE(shown.form->minimumSize(), QSize(329, 224));
        QCOMPARE(shown.form->maximumSize(), QSize(329, 224));
        QVERIFY(!(shown.form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!shown.form->windowIcon().isNull());
        QVERIFY(shown.form->windowIcon().availableSizes().contains(QSize(16, 16)));
        QVERIFY(shown.form->windowIcon().availableSizes().contains(QSize(32, 32)));
    }

    // Every widget at its designed place (twips / 15), with its caption and
    // font, and inside the client area.
    void widgets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        // The row name doubles as the objectName looked up in widgets().
        auto row = [](const char *name, QRect twips, const char *text, int px, bool bold) {
            QTest::newRow(name) << QString::fromLatin1(name) << twips << QString::fromLatin1(text)
                                << px << bold;
        };
        // Command3 at {3120, 2760, 375, 375} twips becomes (208, 184, 25, 25) pixels.
        row("Command3", {3120, 2760, 375, 375}, "?", 11, true);
        row("Frame1", {3360, 1440, 1215, 975}, "&Port", 11, false);
        row("Option2", {120, 600, 855, 255}, "COM2", 11, false);
        row("Option1", {120, 240, 855, 255}, "COM1", 11, false);
        row("Picture1", {0, 0, 4935, 1215}, "", 11, false);
        row("Command2", {1680, 2760, 1215, 375}, "Iscitaj", 11, false);
        row("Command1", {240, 2760, 1215, 375}, "Posalji ", 11, false);
        row("Text1", {720, 1440, 2295, 375}, "", 11, true);
        row("Label1", {240, 2040, 2655, 495},
            "Ukucajte broj telefona sa koga ce te paliti relej. Max 20 cifara.", 11, false);
        row("Label2", {240, 1440, 495, 375}, "Broj ", 13, true);
    }
    void widgets()
    {
        QFETCH(QString, name);
        QFETCH(QRect, twips);
        QFETCH(QString, caption);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        Shown shown;
        QWidget *w = shown.widget(name);
        QVERIFY(w);
        QVERIFY(w->isVisible());
        // Every row divides exactly; Picture1's 4935 twips give 329 pixels, the whole window
        // width.
        QCOMPARE(w->geometry(),
                 QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
        // geometry() is relative to the parent, so nested widgets are mapped into window
        // coordinates; Option1 at (8,16) inside Frame1 at (224,96) is checked at (232,112).
        const QRect inWindow(w->mapTo(shown.form.get(), QPoint(0, 0)), w->size());
        QVERIFY(shown.form->rect().contains(inWindow));
        QCOMPARE(::caption(w), caption);

        // QFontInfo reports the font actually resolved, so a missing family shows up as a
        // different name instead of passing.
        const QFontInfo font(w->font());
        QCOMPARE(font.family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(font.pixelSize(), pixelSize);
        QCOMPARE(font.bold(), bold);
    }

    void captionsFit()
    {
        // The fonts are loaded before the window is built, so its widgets measure their captions
        // with them.
        QVERIFY(loadDesignFonts());
        Shown shown;
        const QStringList problems = captionsNotFitting(shown.form.get());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        auto *label1 = shown.form->findChild<QLabel *>(QStringLiteral("Label1"));
        // Wrapped Label1 must be exactly as tall as two forced lines, so the label wraps into two
        // lines, no more.
        const QRect twoLines = label1->fontMetrics().boundingRect(
            label1->contentsRect(), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
            label1->text());
        const QRect forcedTwo = label1->fontMetrics().boundingRect(
            label1->contentsRect(), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Max\n20"));
        QCOMPARE(twoLines.height(), forcedTwo.height());
    }

    void tabOrder()
    {
        Shown shown;
        QCOMPARE(shown.focusName(), QStringLiteral("Text1"));
        QStringList walked;
        // Five Tabs from Text1 must visit four widgets and come back to Text1; Option1 is the only
        // radio button in the cycle.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << shown.focusName();
        }
        QCOMPARE(walked, QStringList({QStringLiteral("Command1"), QStringLiteral("Command2"),
                                      QStringLiteral("Option1"), QStringLiteral("Command3"),
                                      QStringLiteral("Text1")}));
    }

    // Alt+P moves the focus to the selected radio button, also after COM2 was
    // refused and the focus was elsewhere.
    void altP_data()
    {
        QTest::addColumn<bool>("refuseCom2First");
        QTest::newRow("at start") << false;
        QTest::newRow("after COM2 was refused") << true;
    }
    void altP()
    {
        QFETCH(bool, refuseCom2First);
        Shown shown;
        if (refuseCom2First) {
            // Clicking Option2 must raise exactly one box; the window is then reactivated and
            // focus put back on Text1, so Alt+P starts from the same state as the first row.
            const QList<SeenBox> boxes = catchBoxes([&] {
                QTest::mouseClick(shown.widget(QStringLiteral("Option2")), Qt::LeftButton);
            });
            QCOMPARE(boxes.size(), 1);
            shown.form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(shown.form.get()));
            shown.widget(QStringLiteral("Text1"))->setFocus();
        }
        QCOMPARE(shown.focusName(), QStringLiteral("Text1"));
        // Alt+P is the mnemonic of Frame1's "&Port" title.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
        QCOMPARE(shown.focusName(), QStringLiteral("Option1"));
        QVERIFY(shown.form->findChild<QRadioButton *>(QStringLiteral("Option1"))->isChecked());
    }

    // Clicking the labels, the group box or the picture leaves the focus where it was.
    void noFocus_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"Label1", "Label2", "Frame1", "Picture1"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void noFocus()
    {
        QFETCH(QString, name);
        Shown shown;
        QWidget *w = shown.widget(name);
        // The click lands two pixels inside the widget's bottom-left corner.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(2, w->height() - 2));
        QCOMPARE(shown.focusName(), QStringLiteral("Text1"));
    }

    // The banner is drawn at its natural size from the top-left corner, not
    // stretched to the picture area, at every pixel density.
    void banner_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("100%") << 1.0;
        QTest::newRow("150%") << 1.5;
        QTest::newRow("200%") << 2.0;
    }
    void banner()
    {
        QFETCH(qreal, ratio);
        Shown shown;
        QWidget *picture = shown.widget(QStringLiteral("Picture1"));
        // The image is sized in device pixels; at 1.5 the 329x81 picture gives 494x122 after
        // rounding, and the device pixel ratio lets render draw in logical coordinates.
        QImage image(picture->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        picture->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

        const QRect painted = paintedArea(image);
        // 233.133 and 70.4 are 3497/15 and 1056/15 in device pixels, so at ratio 2 the banner
        // should end near 466.3 by 140.8.
        const QRectF expected(0, 0, 233.133 * ratio, 70.4 * ratio);
        QCOMPARE(Banner::pictureRect(), QRectF(0, 0, 3497 / 15.0, 1056 / 15.0));
        QVERIFY2(painted.left() <= 1 && painted.top() <= 1,
                 qPrintable(
                     QStringLiteral("painted from %1,%2").arg(painted.left()).arg(painted.top())));
        // QRect's right and bottom are inclusive, hence the +1, and two pixels of slack absorb
        // rounding at fractional ratios.
        QVERIFY2(qAbs(painted.right() + 1 - expected.right()) <= 2 &&
                     qAbs(painted.bottom() + 1 - expected.bottom()) <= 2,
                 qPrintable(QStringLiteral("painted to %1,%2, expected about %3,%4")
                                .arg(painted.right() + 1)
                                .arg(painted.bottom() + 1)
                                .arg(expected.right())
                                .arg(expected.bottom())));
    }
};

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed
// because TestLayout is declared with Q_OBJECT in this file.
QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
