/*
 * Runs the MinGW resource compiler on the script named by RINGLATCH_RC, then walks the compiled
 * .res file entry by entry, keeping each resource's type, id, language and bytes. The version
 * resource is flattened into a map from key paths to raw value bytes, so each later slot looks a
 * value up by path instead of parsing again. initTestCase must succeed first, because every other
 * slot reads only what it filled in. The icon check joins group entries to icon images through
 * their ids.
 */
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <algorithm>

// Compiles resources/ringlatch.rc with the MinGW resource compiler, as a
// Windows build would, and reads the compiled resources back: the version
// block's numbers and strings and the icon group.
class TestVersionBlock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fixedNumbers();
    void strings_data();
    void strings();
    void translation();
    void iconGroup();

private:
    struct Resource {
        quint16 type = 0;
        quint16 id = 0;
        quint16 language = 0;
        QByteArray data;
    };
    // Returns the first resource of the given type; an id of 0 matches any id, and null comes back
    // when nothing matches.
    const Resource *find(quint16 type, quint16 id = 0) const;

    QList<Resource> resources_;
    QHash<QString, QByteArray> versionValues_;
};

namespace {

constexpr quint16 kRtIcon = 3;
constexpr quint16 kRtGroupIcon = 14;
constexpr quint16 kRtVersion = 16;

quint16 word(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 dword(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
qsizetype align4(qsizetype at)
{
    // Rounds up to the next multiple of four, e.g. 5 becomes 8 and 8 stays 8.
    return (at + 3) & ~qsizetype(3);
}

// A resource type or name: 0xFFFF and a number, or a NUL-ended UTF-16 string.
quint16 ordinal(const QByteArray &b, qsizetype &at)
{
    // The 0xFFFF marker and its number take two words, so both are skipped and the second is
    // returned.
    if (word(b, at) == 0xFFFF) {
        at += 4;
        return word(b, at - 2);
    }
    // A name given as a string yields 0, so such a resource can never be matched by number.
    while (word(b, at) != 0)
        at += 2;
    at += 2;
    return 0;
}

QString utf16z(const QByteArray &b, qsizetype &at)
{
    QString s;
    for (; word(b, at) != 0; at += 2)
        s += QChar(word(b, at));
    at += 2;
    return s;
}

// One node of a version block (length, value length, type, key, value,
// children), recorded under its key path, e.g. "StringFileInfo/040904B0/ProductName".
void readNode(const QByteArray &b, qsizetype at, const QString &parent,
              QHash<QString, QByteArray> &out)
{
    // A node's length word counts from the node's own start and includes its children, so end
    // bounds the child loop below.
    const qsizetype end = at + word(b, at);
    const quint16 valueLength = word(b, at + 2);
    const bool text = word(b, at + 4) == 1;
    qsizetype p = at + 6;
    const QString key = utf16z(b, p);
    const QString path = parent.isEmpty() ? key : parent + u'/' + key;
    p = align4(p);
    // For a text node the value length counts UTF-16 units, so it is doubled, e.g. 6 gives 12
    // bytes; a binary value's length is already in bytes.
    const qsizetype valueBytes = text ? valueLength * 2 : valueLength;
    out.insert(path, b.mid(p, valueBytes));
    // Each child begins on a four-byte boundary after the previous child's length.
    for (p = align4(p + valueBytes); p < end; p = align4(p + word(b, p)))
        readNode(b, p, path, out);
}

QString textValue(const QByteArray &v)
{
    QString s;
    // Stops at a NUL or at the end of the bytes, and the i + 1 test keeps an odd trailing byte
    // from being read.
    for (qsizetype i = 0; i + 1 < v.size() && word(v, i) != 0; i += 2)
        s += QChar(word(v, i));
    return s;
}

} // namespace

const TestVersionBlock::Resource *TestVersionBlock::find(quint16 type, quint16 id) const
{
    const auto it = std::find_if(resources_.cbegin(), resources_.cend(), [&](const Resource &r) {
        return r.type == type && (id == 0 || r.id == id);
    });
    return it == resources_.cend() ? nullptr : &*it;
}

void TestVersionBlock::initTestCase()
{
    const QString windres = qEnvironmentVariable("RINGLATCH_WINDRES");
    const QString rc = qEnvironmentVariable("RINGLATCH_RC");
    QVERIFY2(!windres.isEmpty() && QFile::exists(windres),
             "x86_64-w64-mingw32-windres not found (Debian: binutils-mingw-w64-x86-64)");
    QTemporaryDir dir;
    const QString res = dir.filePath(QStringLiteral("ringlatch.res"));
    // The host's C preprocessor stands in for MinGW's gcc; the script
    // defines what it needs when winver.h is not found.
    QProcess windresRun;
    windresRun.start(
        windres, {QStringLiteral("--preprocessor=cpp"), QStringLiteral("--preprocessor-arg=-xc"),
                  QStringLiteral("--preprocessor-arg=-DRC_INVOKED"), QStringLiteral("-O"),
                  QStringLiteral("res"), QStringLiteral("-i"), rc, QStringLiteral("-o"), res});
    // Waits at most 60 seconds for the compiler.
    QVERIFY(windresRun.waitForFinished(60000));
    QVERIFY2(windresRun.exitStatus() == QProcess::NormalExit && windresRun.exitCode() == 0,
             windresRun.readAllStandardError().constData());

    QFile file(res);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray b = file.readAll();
    // Each entry starts with a header of at least 32 bytes, so a shorter remainder ends the walk.
    for (qsizetype at = 0; at + 32 <= b.size();) {
        const quint32 dataSize = dword(b, at);
        const quint32 headerSize = dword(b, at + 4);
        qsizetype p = at + 8;
        Resource r;
        r.type = ordinal(b, p);
        r.id = ordinal(b, p);
        p = align4(p);
        // After the aligned name come a four-byte data version and two-byte memory flags, so the
        // language word sits 6 bytes further on.
        r.language = word(b, p + 6);
        r.data = b.mid(at + headerSize, dataSize);
        // Entries whose type reads 0, such as the empty leading entry of a .res file or a type
        // named by string, are dropped.
        if (r.type != 0)
            resources_ << r;
        // The next header begins four-byte aligned after this entry's data.
        at = align4(at + headerSize + dataSize);
    }
    const Resource *version = find(kRtVersion);
    QVERIFY(version);
    // The root node is stored under its own key, VS_VERSION_INFO, which prefixes every other path.
    readNode(version->data, 0, QString(), versionValues_);
}

void TestVersionBlock::fixedNumbers()
{
    const QByteArray fixed = versionValues_.value(QStringLiteral("VS_VERSION_INFO"));
    // The fixed part of the version block is 52 bytes and starts with the signature 0xFEEF04BD.
    QCOMPARE(fixed.size(), 52);
    QCOMPARE(dword(fixed, 0), 0xFEEF04BDu);
    // File and product version: the project's major.minor.patch.0.
    const QStringList numbers =
        qEnvironmentVariable("RINGLATCH_VERSION_NUMBERS").split(QLatin1Char('.'));
    QCOMPARE(numbers.size(), 3);
    // For "1.2.3", high is 0x00010002 and low is 0x00030000; offsets 8 and 12 hold the file
    // version and 16 and 20 the product version.
    const quint32 high = (numbers[0].toUInt() << 16) | numbers[1].toUInt();
    const quint32 low = numbers[2].toUInt() << 16;
    QCOMPARE(dword(fixed, 8), high);
    QCOMPARE(dword(fixed, 12), low);
    QCOMPARE(dword(fixed, 16), high);
    QCOMPARE(dword(fixed, 20), low);
    QCOMPARE(dword(fixed, 32), 0x4u); // VOS__WINDOWS32
    QCOMPARE(dword(fixed, 36), 0x1u); // VFT_APP
}

void TestVersionBlock::strings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // The version as the program shows it (--version).
    const QString version = qEnvironmentVariable("RINGLATCH_VERSION");
    QVERIFY(!version.isEmpty());
    QTest::newRow("FileVersion") << "FileVersion" << version;
    QTest::newRow("ProductVersion") << "ProductVersion" << version;
    QTest::newRow("ProductName") << "ProductName"
                                 << "Ringlatch_1";
    QTest::newRow("InternalName") << "InternalName"
                                  << "Ringlatch_1";
    QTest::newRow("OriginalFilename") << "OriginalFilename"
                                      << "Ringlatch_1.exe";
}

void TestVersionBlock::strings()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QString path = QStringLiteral("VS_VERSION_INFO/StringFileInfo/040904B0/") + key;
    QVERIFY2(versionValues_.contains(path), qPrintable(path));
    QCOMPARE(textValue(versionValues_.value(path)), value);
}

void TestVersionBlock::translation()
{
    const QByteArray t =
        versionValues_.value(QStringLiteral("VS_VERSION_INFO/VarFileInfo/Translation"));
    QCOMPARE(t.size(), 4);
    // Language first, then code page, the same pair that names the 040904B0 string table.
    QCOMPARE(word(t, 0), quint16(0x0409));
    QCOMPARE(word(t, 2), quint16(0x04B0));
}

void TestVersionBlock::iconGroup()
{
    const Resource *group = find(kRtGroupIcon);
    QVERIFY(group);
    const QByteArray &g = group->data;
    // The group header holds a reserved word, a type word of 1 for icons and a count; each 14-byte
    // entry that follows has width and height bytes, the image's byte size at offset 8 and its
    // icon id at 12.
    QCOMPARE(word(g, 2), quint16(1));
    QList<QSize> sizes;
    for (int i = 0; i < word(g, 4); ++i) {
        const qsizetype e = 6 + i * 14;
        // A width or height byte of 0 stands for 256.
        const auto side = [](char c) { return c == 0 ? 256 : quint8(c); };
        sizes << QSize(side(g[e]), side(g[e + 1]));
        const Resource *image = find(kRtIcon, word(g, e + 12));
        QVERIFY(image);
        // The image that the entry names must be exactly as large as the entry says.
        QCOMPARE(quint32(image->data.size()), dword(g, e + 8));
    }
    // The order counts: the 32-pixel entry must come before the 16-pixel one.
    QCOMPARE(sizes, QList<QSize>({QSize(32, 32), QSize(16, 16)}));
}

QTEST_GUILESS_MAIN(TestVersionBlock)
#include "tst_version_block.moc"
