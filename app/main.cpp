#include "app/window_face.h"
#include "command_line/console.h"
#include "command_line/headless.h"
#include "command_line/options.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace {

void nameTheProgram()
{
    QCoreApplication::setApplicationName(QStringLiteral("Ringlatch_1"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RINGLATCH_VERSION));
}

// Loads the window module and runs the window; the module is never unloaded.
int runWindow(int &argc, char **argv, const QString &com1Device)
{
    QLibrary module(
        QDir(ringlatch::programFolder(argv[0])).filePath(QStringLiteral(RINGLATCH_WINDOW_MODULE)));
    auto *const windowMain =
        reinterpret_cast<RinglatchWindowMain>(module.resolve(kWindowMainSymbol));
    if (windowMain == nullptr) {
        ringlatch::reportStartFailure(
            QStringLiteral("Ringlatch_1 ne moze da otvori prozor: %1").arg(module.errorString()));
        return 1;
    }
    return windowMain(argc, argv, com1Device);
}

} // namespace

// Without options (or with --port alone) the program is the window; every
// other option runs the command line, which needs no display and loads no
// GUI library at all: it has a QCoreApplication, and the window with Qt
// Widgets, Gui and Svg is a module that only the window loads.
int main(int argc, char *argv[])
{
    ringlatch::Options options;
    const ringlatch::Invocation invocation = options.parse(ringlatch::programArguments(argc, argv));

    if (invocation.mode != ringlatch::Invocation::Mode::Window) {
        ringlatch::useParentConsole();
        const QCoreApplication app(argc, argv);
        nameTheProgram();
        return ringlatch::runCommandLine(invocation, options);
    }

    // Qt would abort with a core dump where no display can be opened.
    if (const QStringList lines = ringlatch::noDisplayLines(); !lines.isEmpty()) {
        for (const QString &line : lines)
            ringlatch::printErrorLine(line);
        return 1;
    }
    // Set before the window's QApplication exists, which keeps them.
    nameTheProgram();
    return runWindow(argc, argv, invocation.device);
}
