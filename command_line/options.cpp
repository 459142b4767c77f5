/*
 * Declares the program's options on a QCommandLineParser and turns the arguments into an
 * Invocation. parse lets the parser run first and rewords each parser failure as a usage error. It
 * then allows at most one mode option, and checks the values of --port, --remember-port, --store
 * and --listen through valueOf. valueOf rejects an option given twice and a value that is itself
 * one of the program's options. Leftover positional arguments are checked last, and every error
 * becomes an Invocation in UsageError mode with a message for the user.
 */
#include "command_line/options.h"

#include "device_link/com1.h"
#include "device_link/platform.h"
#include "device_link/remembered_port.h"

namespace ringlatch {

namespace {

using Mode = Invocation::Mode;

// A device name that may not be used, shown on one line: control
// characters as \xNN.
QString deviceNameProblem(const QString &device)
{
    // Shows at most 80 characters and writes each unprintable one as \x with at least two hex
    // digits; a tab, for example, becomes "\x09". Longer names get "..." after the first 80.
    QString shown;
    for (QChar c : device.left(80)) {
        if (c.isPrint())
            shown += c;
        else
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    }
    if (device.size() > 80)
        shown += QStringLiteral("...");
    return QStringLiteral("Neispravan naziv uredjaja (prazan, predug ili sa kontrolnim "
                          "znakovima): \"%1\"")
        .arg(shown);
}

Invocation usageError(const QString &problem)
{
    Invocation invocation;
    invocation.mode = Mode::UsageError;
    invocation.problem = problem;
    return invocation;
}

} // namespace

// port, remember-port, store and listen take a value, whose name is the third argument. help and
// version also have the short names h and v. The help texts take the platform's COM1 and the
// listen limits from the constants.
Options::Options()
    : port_(QStringLiteral("port"),
            QStringLiteral("Uredjaj koji je COM1 za ovo pokretanje (npr. /dev/ttyUSB0, COM4); "
                           "ne pamti se. Bez ove opcije: zapamceni adapter, pronadjen po "
                           "USB oznakama i pod drugim imenom, a bez njega %1.")
                .arg(QString::fromLatin1(kCom1Device)),
            QStringLiteral("uredjaj")),
      listPorts_(QStringLiteral("list-ports"),
                 QStringLiteral("Ispisuje serijske portove koje sistem poznaje: uredjaj, opis, "
                                "VID:PID i serijski broj, odvojene tabulatorom (\"-\" gde nisu "
                                "poznati); port koji je sada COM1 oznacen je sa \"*\".")),
      rememberPort_(QStringLiteral("remember-port"),
                    QStringLiteral("Pamti uredjaj kao COM1 za sledeca pokretanja, sa njegovim "
                                   "USB oznakama iz spiska sistema."),
                    QStringLiteral("uredjaj")),
      forgetPort_(QStringLiteral("forget-port"),
                  QStringLiteral("Zaboravlja zapamceni port; COM1 je opet %1.")
                      .arg(QString::fromLatin1(kCom1Device))),
      store_(QStringLiteral("store"),
             QStringLiteral("Upisuje broj u eprom uredjaja, bez prozora (najvise 20 znakova, "
                            "stampajuci ASCII)."),
             QStringLiteral("broj")),
      readOut_(QStringLiteral("read-out"),
               QStringLiteral("Ispisuje, bez prozora, bajtove koje uredjaj posalje.")),
      listen_(QStringLiteral("listen"),
              QStringLiteral("Koliko dugo --read-out slusa, u milisekundama (podrazumevano %1, "
                             "najvise %2).")
                  .arg(kDefaultListenMs)
                  .arg(kMaxListenMs),
              QStringLiteral("ms")),
      help_(QStringList{QStringLiteral("h"), QStringLiteral("help")},
            QStringLiteral("Prikazuje ovu pomoc.")),
      version_(QStringList{QStringLiteral("v"), QStringLiteral("version")},
               QStringLiteral("Prikazuje verziju programa."))
{
    parser_.setApplicationDescription(
        QStringLiteral("Ringlatch upisuje broj telefona u eprom relejnog uredjaja na portu COM1.\n"
                       "Bez opcija (ili samo sa --port) otvara prozor.\n"
                       "Izlazni kodovi: 0 uspeh, 1 uredjaj nije potvrdio upis, "
                       "2 greska na portu, 64 pogresna upotreba."));
    // Only these nine options are recognised; valueOf's list of known options must name the same
    // nine, or a value naming a new option would be stored as text.
    parser_.addOptions({port_, listPorts_, rememberPort_, forgetPort_, store_, readOut_, listen_,
                        help_, version_});
}

Options::Value Options::valueOf(const QCommandLineOption &option) const
{
    // The last name gives the long form, so help_ is shown as "--help".
    const QString name = QStringLiteral("--") + option.names().constLast();
    const QStringList values = parser_.values(option);
    if (values.size() > 1)
        return {{}, QStringLiteral("Opcija %1 je data vise puta").arg(name)};
    // "--store --port X" would otherwise store the number "--port": a value
    // that is one of the program's own options means the value was left out.
    const QString &value = values.constFirst();
    // Strips every leading dash and everything from the first "=". For example, "--port=x" becomes
    // "port" and "-v" becomes "v", which is then matched against every name, short ones included.
    QString asOption = value;
    while (asOption.startsWith(u'-'))
        asOption.remove(0, 1);
    asOption = asOption.section(u'=', 0, 0);
    // "-5" strips to "5", which names no option, so it is kept as a value. A lone "-" strips to
    // nothing and is kept as well.
    if (value.startsWith(u'-') && !asOption.isEmpty()) {
        for (const QCommandLineOption *known : {&port_, &listPorts_, &rememberPort_, &forgetPort_,
                                                &store_, &readOut_, &listen_, &help_, &version_}) {
            if (known->names().contains(asOption))
                return {{}, QStringLiteral("Opciji %1 nedostaje vrednost").arg(name)};
        }
    }
    return {value, {}};
}

Invocation Options::parse(const QStringList &arguments)
{
    if (!parser_.parse(arguments)) {
        const QStringList unknown = parser_.unknownOptionNames();
        if (!unknown.isEmpty()) {
            // "-platform" is read as -p -l -a …: name the argument as given.
            const QString &name = unknown.constFirst();
            // For a one-letter unknown option, the first single-dash argument containing that
            // letter is named instead. For "-platform", the parser reports "p", but the user sees
            // "-platform".
            QString given = (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
            // mid(1) skips the program's own name.
            for (const QString &argument : arguments.mid(1)) {
                if (name.size() == 1 && argument.startsWith(u'-') &&
                    !argument.startsWith(QStringLiteral("--")) && argument.contains(name)) {
                    given = argument;
                    break;
                }
            }
            return usageError(QStringLiteral("Nepoznata opcija: %1").arg(given));
        }
        // The other failures: a value given to an option that takes none
        // ("--help=x"), or an option that takes a value came last.
        for (const QString &argument : arguments.mid(1)) {
            // "--help=x" is reported by the part before "=", as "--help".
            if (argument.startsWith(QStringLiteral("--")) && argument.contains(u'='))
                return usageError(QStringLiteral("Opcija %1 ne prima vrednost")
                                      .arg(argument.section(u'=', 0, 0)));
        }
        // Any other failure is taken to be a value-taking option with nothing after it, so the
        // last argument is the one named.
        return usageError(QStringLiteral("Opciji %1 nedostaje vrednost")
                              .arg(arguments.value(arguments.size() - 1)));
    }
    Invocation invocation;
    int modes = 0;
    // Every mode option that is set is counted. The last one sets the mode, but it is only used
    // when the count is one.
    const auto mode = [&](const QCommandLineOption &option, Mode m) {
        if (parser_.isSet(option)) {
            invocation.mode = m;
            ++modes;
        }
    };
    mode(help_, Mode::Help);
    mode(version_, Mode::Version);
    mode(listPorts_, Mode::ListPorts);
    mode(rememberPort_, Mode::RememberPort);
    mode(forgetPort_, Mode::ForgetPort);
    mode(store_, Mode::Store);
    mode(readOut_, Mode::ReadOut);
    if (modes > 1)
        return usageError(QStringLiteral("Dozvoljena je samo jedna od opcija --store, --read-out, "
                                         "--list-ports, --remember-port, --forget-port, --help "
                                         "i --version"));

    if (parser_.isSet(port_)) {
        // Mode::Window here means no mode option was given, so --port may go with the window.
        if (invocation.mode != Mode::Window && invocation.mode != Mode::Store &&
            invocation.mode != Mode::ReadOut)
            return usageError(QStringLiteral("Opcija --port ide samo uz prozor, --store i "
                                             "--read-out"));
        const Value port = valueOf(port_);
        if (!port.problem.isEmpty())
            return usageError(port.problem);
        if (!acceptableDeviceName(port.text))
            return usageError(deviceNameProblem(port.text));
        // The name is normalized only after it has been checked in the form the user gave.
        invocation.device = platform::normalDeviceName(port.text);
    }
    if (invocation.mode == Mode::RememberPort) {
        const Value device = valueOf(rememberPort_);
        if (!device.problem.isEmpty())
            return usageError(device.problem);
        if (!acceptableDeviceName(device.text))
            return usageError(deviceNameProblem(device.text));
        invocation.device = platform::normalDeviceName(device.text);
    }
    if (invocation.mode == Mode::Store) {
        const Value number = valueOf(store_);
        if (!number.problem.isEmpty())
            return usageError(number.problem);
        invocation.number = number.text;
    }
    // The mode is already settled here, so --listen without --read-out is refused before its value
    // is parsed.
    if (parser_.isSet(listen_)) {
        if (invocation.mode != Mode::ReadOut)
            return usageError(QStringLiteral("Opcija --listen ide samo uz --read-out"));
        const Value listen = valueOf(listen_);
        if (!listen.problem.isEmpty())
            return usageError(listen.problem);
        bool ok = false;
        invocation.listenMs = listen.text.toInt(&ok);
        // toInt fails on anything but an integer, and the range is 0 to kMaxListenMs inclusive. So
        // "0" is accepted and "60001" is refused.
        if (!ok || invocation.listenMs < 0 || invocation.listenMs > kMaxListenMs)
            return usageError(
                QStringLiteral("Vrednost za --listen mora biti broj milisekundi od 0 do %1: %2")
                    .arg(kMaxListenMs)
                    .arg(listen.text));
    }
    // After the values: "--store --port X" leaves X over, but what is wrong
    // is the missing number.
    if (!parser_.positionalArguments().isEmpty())
        return usageError(QStringLiteral("Neocekivan argument: %1")
                              .arg(parser_.positionalArguments().constFirst()));
    return invocation;
}

QString Options::helpText() const
{
    // Qt's two headings are the only English words in the text.
    QString text = parser_.helpText();
    // Each replacement changes only Qt's own fixed heading text. The option descriptions contain
    // none of these strings.
    text.replace(QStringLiteral("Usage: "), QStringLiteral("Upotreba: "));
    text.replace(QStringLiteral("[options]"), QStringLiteral("[opcije]"));
    text.replace(QStringLiteral("\nOptions:\n"), QStringLiteral("\nOpcije:\n"));
    return text;
}

} // namespace ringlatch
