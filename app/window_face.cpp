#include "app/window_face.h"

#include "main_window/form1.h"

#include <QApplication>
#include <type_traits>

extern "C" Q_DECL_EXPORT int ringlatch_window_main(int &argc, char **argv,
                                                   const QString &com1Device)
{
#ifdef Q_OS_WIN
    // The built-in fonts are drawn by Qt's own FreeType engine, from the font
    // data itself, as on Linux. The platform's GDI engine draws fonts added
    // from memory by how it matches them, which under Wine gives the bold
    // captions in the regular weight; FreeType has nothing to match. Message
    // boxes keep the system's font family. A platform named by the user
    // (QT_QPA_PLATFORM, or -platform) still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "windows:fontengine=freetype");
#endif
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("ringlatch"));

    ringlatch::Form1 window(com1Device);
    window.show();
    return QApplication::exec();
}

static_assert(std::is_same_v<decltype(&ringlatch_window_main), RinglatchWindowMain>,
              "the entry point and the type the program resolves it as must agree");
