/*
 * Console and process plumbing used before any window exists, with one branch per platform. It
 * decodes the arguments from the system's own command line and attaches to the parent's console on
 * Windows. It finds the program's folder without a Qt application object and, on Linux, checks
 * whether a display can be opened. Its writes to standard output and error flush after every call;
 * only writeBinaryOut reports a failure, and the line printers drop it.
 */
#include "command_line/console.h"

#include "device_link/port_report.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <iterator>

#ifdef Q_OS_WIN
// shellapi.h needs windows.h first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include <fcntl.h>
#include <io.h>
#elif defined(Q_OS_MACOS)
#include <climits>
#include <cstdint>
#include <mach-o/dyld.h>
#endif

namespace ringlatch {

namespace {

bool writeAll(std::FILE *stream, const QByteArray &bytes)
{
    // Empty bytes skip fwrite but still flush. Success needs every byte written and the flush to
    // succeed.
    if (!bytes.isEmpty() && std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()),
                                        stream) != static_cast<size_t>(bytes.size()))
        return false;
    return std::fflush(stream) == 0;
}

#ifdef Q_OS_WIN
// A GUI program started from a console gets no standard handles, unless the
// caller redirected them to a file or a pipe.
bool isRedirected(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    // A handle that is null, invalid or of unknown type counts as not redirected.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}
#endif

} // namespace

QStringList programArguments(int argc, char *argv[])
{
    QStringList arguments;
#ifdef Q_OS_WIN
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    int count = 0;
    // argc and argv are not used on Windows; the wide command line keeps characters the local code
    // page cannot hold. If it cannot be split, the list stays empty.
    if (LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            arguments.append(QString::fromWCharArray(wide[i]));
        LocalFree(wide);
    }
#else
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
#endif
    return arguments;
}

void useParentConsole()
{
#ifdef Q_OS_WIN
    const bool outRedirected = isRedirected(STD_OUTPUT_HANDLE);
    const bool errRedirected = isRedirected(STD_ERROR_HANDLE);
    // When both streams already go to a file or a pipe, no console is attached. Otherwise only the
    // streams that are not redirected are reopened on the parent's console, so a redirection such
    // as 2>log keeps working.
    if (!(outRedirected && errRedirected) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!outRedirected)
            (void)std::freopen("CONOUT$", "w", stdout);
        if (!errRedirected)
            (void)std::freopen("CONOUT$", "w", stderr);
    }
#endif
}

QString programFolder(const char *argv0)
{
#ifdef Q_OS_WIN
    Q_UNUSED(argv0);
    // Room for four times MAX_PATH wide characters; the returned length bounds the string that is
    // read.
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    return QFileInfo(QString::fromWCharArray(path, int(length))).absolutePath();
#else
    QString program;
#ifdef Q_OS_MACOS
    char path[PATH_MAX];
    uint32_t size = sizeof path;
    if (_NSGetExecutablePath(path, &size) == 0)
        program = QFileInfo(QString::fromLocal8Bit(path)).canonicalFilePath();
#else
    // /proc/self/exe names the real executable even when it was started through a symlink; argv0
    // is used only when this gives nothing.
    program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
#endif
    if (program.isEmpty() && argv0 != nullptr)
        program = QFileInfo(QString::fromLocal8Bit(argv0)).canonicalFilePath();
    return QFileInfo(program).absolutePath();
#endif
}

QStringList noDisplayLines()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const auto unset = [](const char *name) { return qEnvironmentVariableIsEmpty(name); };
    // When QT_QPA_PLATFORM names a platform, the user has chosen one, so no lines are returned and
    // the window is tried.
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM")) {
        const QString program = platform::programCommand();
        return {
            QStringLiteral("Prozor ne moze da se otvori: nema ekrana (DISPLAY)."),
            QStringLiteral("Bez prozora: %1 --store BROJ, %1 --read-out (%1 --help)").arg(program)};
    }
#endif
    return {};
}

void reportStartFailure(const QString &text)
{
#ifdef Q_OS_WIN
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(text.utf16()), L"Ringlatch_1",
                MB_OK | MB_ICONERROR);
#else
    printErrorLine(text);
#endif
}

bool writeBinaryOut(const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    // No "\n" may become "\r\n" on the way out.
    std::fflush(stdout);
    (void)_setmode(_fileno(stdout), _O_BINARY);
#endif
    return writeAll(stdout, bytes);
}

void printLine(const QString &text)
{
    // Encoded with toLocal8Bit for the console, and a failed write is ignored.
    writeAll(stdout, (text + QStringLiteral("\n")).toLocal8Bit());
}

void printErrorLine(const QString &text)
{
    writeAll(stderr, (text + QStringLiteral("\n")).toLocal8Bit());
}

} // namespace ringlatch
