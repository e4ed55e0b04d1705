/*
 * Tests the file-backed registry from the raw calls down to the bytes of the store: what is
 * written, what is kept of a damaged file, and what happens on a full disk, without write
 * permission, or with several writers. Most tests run a call on a TempRegistry and then compare
 * the file, the folder's contents and a second read. RegistryFile is also used alone to check
 * parsing and serializing. The program has a second role: started with a certain environment
 * variable, it skips the tests and writes values into a given store, so tests can have real
 * competing processes.
 */
#include "core/textcodec.h"
#include "platform/regfile.h"
#include "platform/registry.h"
#include "platform/registryreader.h"
#include "support/fullfilesystem.h"
#include "support/tempregistry.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qel3;
using Qel3::Test::TempRegistry;

namespace {

const QString kMainPath = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Main");

// Gives a string in the form RegSetValueEx takes it and RegQueryValueEx returns it: GB18030 bytes
// with a terminating zero. The file itself holds UTF-8 text or UTF-16LE hex.
QByteArray ansi(const QString &text)
{
    return toGb18030(text) + '\0';
}

LONG setValue(Registry &reg, HKEY key, const QString &name, DWORD type, const QByteArray &data)
{
    return reg.RegSetValueEx(key, name, type, reinterpret_cast<const uchar *>(data.constData()),
                             DWORD(data.size()));
}

// Asks twice, first for the size and then for the data. Failures come back as marker texts, so a
// test can compare the result in one step; "<missing>" stands for any failure of the first call,
// not just an absent value.
QByteArray queryValue(Registry &reg, HKEY key, const QString &name, DWORD *type)
{
    DWORD size = 0;
    if (reg.RegQueryValueEx(key, name, type, nullptr, &size) != ERROR_SUCCESS)
        return "<missing>";
    QByteArray data(int(size), '\0');
    if (reg.RegQueryValueEx(key, name, type, reinterpret_cast<uchar *>(data.data()), &size)
        != ERROR_SUCCESS) {
        return "<failed>";
    }
    return data;
}

// Run with this variable set ("<store file>|<value prefix>|<count>", count -1: for ever),
// the test program plays another process writing values into the store.
const char kWriterVariable[] = "QEL3_TEST_STORE_WRITER";

// The result becomes the exit code of the process: 0 when all values were written, 1 when a write
// failed, 2 when the spec does not have three parts. The store path must therefore not contain a
// '|'.
int runWriter(const QString &spec)
{
    const QStringList parts = spec.split(QLatin1Char('|'));
    if (parts.size() != 3)
        return 2;
    Registry reg;
    reg.setStorePath(HKEY_CURRENT_USER, parts.at(0));
    const int count = parts.at(2).toInt();
    // A negative count never ends the loop, so such a writer runs until it is killed or a write
    // fails. Names are the prefix and a running number, for example p0-0, p0-1.
    for (int i = 0; count < 0 || i < count; ++i) {
        if (reg.WriteRegistryString(HKEY_CURRENT_USER, QStringLiteral("Software\\Writers"),
                                    parts.at(1) + QString::number(i), QString::number(i))
            != ERROR_SUCCESS) {
            return 1;
        }
    }
    return 0;
}

// Starts this same program again with the variable set, which sends its main() to runWriter. It
// does not wait for the start or the end; the caller does that and may delete the process before
// its parent would.
QProcess *startWriter(const QString &store, const QString &prefix, int count, QObject *parent)
{
    auto *process = new QProcess(parent);
    // Starts from the current environment, so the child keeps what it needs to run, such as
    // library paths.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kWriterVariable),
                       QStringLiteral("%1|%2|%3").arg(store, prefix).arg(count));
    process->setProcessEnvironment(environment);
    // Lets the child's messages appear in the output of the test.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(QCoreApplication::applicationFilePath(), {});
    return process;
}

// Produces the text just as serialize() writes it, with LF ends and a blank line after each
// section, so it can be compared byte for byte after a parse. Keys are numbered from 0 to keys -
// 1.
QByteArray largeStoreText(int keys)
{
    QByteArray text = "Windows Registry Editor Version 5.00\n\n";
    for (int k = 0; k < keys; ++k) {
        text += "[HKEY_CURRENT_USER\\Software\\Vendor" + QByteArray::number(k)
                + "\\Main]\n"
                  "\"Start Page\"=\"http://example.com/"
                + QByteArray::number(k)
                + "\"\n"
                  "\"Blob\"=hex:01,02\n\n";
    }
    return text;
}

QStringList backups(const TempRegistry &registry)
{
    // Matches the copies by the ".bak-" part of the name; the store itself does not match.
    return QDir(registry.folder()).entryList({QStringLiteral("*.bak-*")}, QDir::Files);
}

} // namespace

// Each slot builds its own store, so the tests do not depend on their order. Where a test has a
// _data function, it runs once for each row.
class TestRegistryStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void valuesRoundTripThroughTheFile_data();
    void valuesRoundTripThroughTheFile();
    void writeKeepsOtherContentAndIsReadable();
    void namesAreCaseInsensitiveForWrites();
    void notWritableLeavesFileUntouched();
    void storeUnderFoldersYetToBeMadeIsWritten();
    void fullDiskLeavesFileUntouched();
    void everyValueReadsBackAsWritten();
    void malformedFileIsBackedUpBeforeWrite_data();
    void malformedFileIsBackedUpBeforeWrite();
    void storeThatIsNotAFileIsRefused_data();
    void storeThatIsNotAFileIsRefused();
    void parses_data();
    void parses();
    void damagedStoreKeepsEveryReadableKey_data();
    void damagedStoreKeepsEveryReadableKey();
    void largeStoreReadsAndWritesWhole();
    void lockLeftByACrashDoesNotBlock_data();
    void lockLeftByACrashDoesNotBlock();
    void writerKilledWhileHoldingTheLock();
    void concurrentWritersLoseNothing();
    void handles();
    void defaultLocations();
};

void TestRegistryStore::valuesRoundTripThroughTheFile_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("data");   // as given to RegSetValueEx
    QTest::addColumn<QByteArray>("stored"); // the value's line in the file

    QByteArray dword(4, '\0');
    // A REG_DWORD is passed as little-endian bytes, here 0a 00 00 80, and is written in the file
    // as the number 8000000a. The high bit is set to catch a signed conversion.
    qToLittleEndian(quint32(0x8000000a), dword.data());
    QTest::newRow("string") << uint(REG_SZ) << ansi(QStringLiteral("http://a/b?c=1"))
                            << QByteArray("\"v\"=\"http://a/b?c=1\"");
    QTest::newRow("string with quotes and backslashes")
        << uint(REG_SZ) << ansi(QStringLiteral("C:\\x \"y\""))
        << QByteArray(R"("v"="C:\\x \"y\"")");
    QTest::newRow("chinese string stored as utf-8")
        << uint(REG_SZ) << ansi(QStringLiteral("栎舟"))
        << QByteArray("\"v\"=\"\xE6\xA0\x8E\xE8\x88\x9F\"");
    // A quoted string must stay on one line, so a text with a break is stored as UTF-16LE hex:
    // 61,00 is 'a', 0a,00 the break, 62,00 'b' and 00,00 the zero.
    QTest::newRow("string with a line break goes hex")
        << uint(REG_SZ) << ansi(QStringLiteral("a\nb"))
        << QByteArray("\"v\"=hex(1):61,00,0a,00,62,00,00,00");
    QTest::newRow("empty string") << uint(REG_SZ) << QByteArray(1, '\0')
                                  << QByteArray("\"v\"=\"\"");
    QTest::newRow("expand string") << uint(REG_EXPAND_SZ) << ansi(QStringLiteral("%A%"))
                                   << QByteArray("\"v\"=hex(2):25,00,41,00,25,00,00,00");
    QTest::newRow("dword") << uint(REG_DWORD) << dword << QByteArray("\"v\"=dword:8000000a");
    QTest::newRow("binary") << uint(REG_BINARY) << QByteArray("\x01\xff", 2)
                            << QByteArray("\"v\"=hex:01,ff");
    QTest::newRow("none") << uint(REG_NONE) << QByteArray() << QByteArray("\"v\"=hex(0):");
    // The length is given because the data holds zeros. The five bytes "a", zero, "b", zero, zero
    // become five UTF-16 units, ten bytes in the file.
    QTest::newRow("multi string") << uint(REG_MULTI_SZ) << QByteArray("a\0b\0\0", 5)
                                  << QByteArray("\"v\"=hex(7):61,00,00,00,62,00,00,00,00,00");
    // Forty bytes do not fit on one line: 23 stand on the first, which ends in a comma and a
    // backslash, and 17 on the next, indented by two spaces.
    QTest::newRow("long binary wraps")
        << uint(REG_BINARY) << QByteArray(40, '\x11')
        << QByteArray(
               "\"v\"=hex:11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,\\\n"
               "  11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11");
}

void TestRegistryStore::valuesRoundTripThroughTheFile()
{
    QFETCH(uint, type);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, stored);

    TempRegistry registry;

    Registry &reg = registry.registry();
    HKEY key = 0;
    DWORD disposition = 0;
    // The store does not exist yet, so the key must be reported as new.
    QCOMPARE(reg.RegCreateKeyEx(HKEY_CURRENT_USER, kMainPath, KEY_ALL_ACCESS, &key, &disposition),
             ERROR_SUCCESS);
    QCOMPARE(disposition, REG_CREATED_NEW_KEY);
    QCOMPARE(setValue(reg, key, QStringLiteral("v"), type, data), ERROR_SUCCESS);

    const QByteArray file = registry.content(HKEY_CURRENT_USER);
    // The line breaks on both sides make sure that the value's whole entry matches, not just a
    // part of a longer line.
    QVERIFY2(file.contains("\n" + stored + "\n"), file.constData());

    // Read back through a fresh parse of the file.
    DWORD readType = 0;
    // String types are expected back with a terminating zero, so one is added if the row's data
    // has none. The other types must come back exactly as given.
    QByteArray expected = data;
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        if (!expected.endsWith('\0'))
            expected.append('\0');
    }
    QCOMPARE(queryValue(reg, key, QStringLiteral("v"), &readType), expected);
    QCOMPARE(readType, DWORD(type));
    // Parsing the written file and serializing it again must change nothing; otherwise each later
    // write would alter values it was not asked to touch.
    RegistryFile reparsed(QStringLiteral("HKEY_CURRENT_USER"));
    QVERIFY(reparsed.parse(file));
    QCOMPARE(reparsed.serialize(), file);
    reg.RegCloseKey(key);
}

void TestRegistryStore::writeKeepsOtherContentAndIsReadable()
{
    TempRegistry registry;
    Registry &reg = registry.registry();
    QVERIFY(registry.setContent(HKEY_CURRENT_USER, "Windows Registry Editor Version 5.00\r\n\r\n"
                                                   "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
                                                   "\"Keep\"=dword:00000001\r\n"
                                                   "@=\"default\"\r\n"));
    QCOMPARE(reg.WriteRegistryString(HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page"),
                                     QStringLiteral("http://example.com/")),
             ERROR_SUCCESS);
    // The rewrite turns CR LF into LF and puts a blank line after each section, but keeps the
    // order of keys and values. The new key goes to the end.
    QCOMPARE(registry.content(HKEY_CURRENT_USER),
             QByteArray("Windows Registry Editor Version 5.00\n\n"
                        "[HKEY_CURRENT_USER\\Software\\Other]\n"
                        "\"Keep\"=dword:00000001\n"
                        "@=\"default\"\n\n"
                        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main]\n"
                        "\"Start Page\"=\"http://example.com/\"\n\n"));
    // The rewrite lost no content, and a change of line ends alone is no reason for a copy.
    QVERIFY(backups(registry).isEmpty());
    // Nothing else is left behind in the folder (no temporary or lock files).
    QCOMPARE(QDir(registry.folder()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("HKEY_CURRENT_USER.reg")});

    // Replacing the value keeps one line.
    QCOMPARE(reg.WriteRegistryString(HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page"),
                                     QStringLiteral("http://two/")),
             ERROR_SUCCESS);
    // One occurrence means that the old line was replaced, not that a second one was added below
    // it.
    QCOMPARE(registry.content(HKEY_CURRENT_USER).count("Start Page"), 1);
    QCOMPARE(ReadRegistryString(reg, HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page")),
             QStringLiteral("http://two/"));
}

void TestRegistryStore::namesAreCaseInsensitiveForWrites()
{
    TempRegistry registry;
    Registry &reg = registry.registry();
    QCOMPARE(reg.WriteRegistryString(HKEY_LOCAL_MACHINE,
                                     QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer\\Main"),
                                     QStringLiteral("Start Page"), QStringLiteral("a")),
             ERROR_SUCCESS);
    // Both the key and the value name differ from the first write in case alone, so this must find
    // the same entry.
    QCOMPARE(reg.WriteRegistryString(HKEY_LOCAL_MACHINE, kMainPath, QStringLiteral("START PAGE"),
                                     QStringLiteral("b")),
             ERROR_SUCCESS);
    const QByteArray file = registry.content(HKEY_LOCAL_MACHINE);
    QCOMPARE(file.count("[HKEY_LOCAL_MACHINE\\"), 1);
    QVERIFY(file.contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\Main]"));
    QVERIFY(file.contains("\n\"Start Page\"=\"b\"\n")); // first spelling kept, value replaced
    QCOMPARE(ReadRegistryString(reg, HKEY_LOCAL_MACHINE, kMainPath, QStringLiteral("start page")),
             QStringLiteral("b"));
    // A write to one root does not create the file of the other.
    QVERIFY(!QFile::exists(registry.path(HKEY_CURRENT_USER)));

    HKEY key = 0;
    DWORD disposition = 0;
    // No section names this key; it exists because a longer path runs through it. Creating it
    // therefore just opens it, and the file must stay as it is.
    QCOMPARE(reg.RegCreateKeyEx(HKEY_LOCAL_MACHINE, QStringLiteral("software\\microsoft"), KEY_READ,
                                &key, &disposition),
             ERROR_SUCCESS);
    QCOMPARE(disposition, REG_OPENED_EXISTING_KEY); // a parent of a stored key exists
    reg.RegCloseKey(key);
    QCOMPARE(registry.content(HKEY_LOCAL_MACHINE), file);
}

void TestRegistryStore::storeUnderFoldersYetToBeMadeIsWritten()
{
    // A fresh home without ~/.config: the store's folder and its parent do not exist yet.
    QTemporaryDir home;
    // The temporary folder stands in for a home directory and is empty, so two levels of folders
    // have to be made before the file can be.
    QVERIFY(home.isValid());
    const QString store = home.filePath(QStringLiteral(".config/qel3reader/HKEY_CURRENT_USER.reg"));
    Registry reg;
    reg.setStorePath(HKEY_CURRENT_USER, store);
    QCOMPARE(reg.WriteRegistryString(HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page"),
                                     QStringLiteral("new")),
             ERROR_SUCCESS);
    QVERIFY(QFileInfo::exists(store));
    QCOMPARE(ReadRegistryString(reg, HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page")),
             QStringLiteral("new"));
}

// Values of every type, with names and data of every sort of character, written and
// read back by another registry object from the file: what was written comes back, byte
// for byte, 1,500 values in all (a fixed seed: a failure repeats). A name with a line
// break, which the file cannot hold, is refused rather than written.
void TestRegistryStore::everyValueReadsBackAsWritten()
{
    // The order of the random calls is part of the test data: adding or moving one changes all
    // values after it.
    QRandomGenerator random(20270104);
    const QString pool = QStringLiteral(
        "aZ09 _-.=\"'[]{}@#;:,\t\r\n\\/%$&*栎舟书签\u3000\U0001F600\u00e9\x7f");
    // Returns 0 to most characters, since the bound passed to bounded() is exclusive. With
    // backslashes false the result is a single key component, so it cannot produce empty
    // components or deeper keys.
    const auto text = [&](int most, bool backslashes) {
        QString t;
        const int n = random.bounded(most + 1);
        for (int i = 0; i < n; ++i) {
            const int at = random.bounded(int(pool.size()));
            QChar c = pool.at(at);
            // The pool is indexed by UTF-16 unit, so a pick can hit one half of the emoji. A lone
            // surrogate has no valid encoding and could not come back, so it becomes 'x'.
            if (c.isSurrogate()) {
                c = QChar(u'x');
            }
            if (!backslashes && c == u'\\')
                c = u'_';
            t += c;
        }
        return t;
    };
    // The last entry is no named type; it checks that an unknown type number and its raw bytes are
    // kept too.
    const DWORD types[] = {REG_SZ,    REG_EXPAND_SZ, REG_MULTI_SZ,         REG_BINARY, REG_DWORD,
                           REG_QWORD, REG_NONE,      REG_DWORD_BIG_ENDIAN, 0x12345};
    for (int round = 0; round < 15; ++round) {
        TempRegistry registry;
        // What a successful write stored, kept in memory as the expected result for the read at
        // the end of the round.
        struct Written
        {
            QString key;
            QString name;
            DWORD type;
            QByteArray data;
        };
        QList<Written> written;
        for (int v = 0; v < 100; ++v) {
            Written w;
            // trimmed() works on the random part alone. Breaks at its ends vanish, but one inside
            // stays and leads to the refusal checked below.
            w.key = QStringLiteral("Software\\Fuzz\\") + text(12, false).trimmed();
            // The key ends in a backslash when the random part was empty or all white space; the
            // value then goes into Software\Fuzz itself.
            if (w.key.endsWith(u'\\'))
                w.key.chop(1);
            w.name = text(16, true);
            w.type = types[random.bounded(int(std::size(types)))];
            switch (w.type) {
            case REG_SZ:
            case REG_EXPAND_SZ:
                w.data = ansi(text(40, true));
                break;
            case REG_MULTI_SZ:
                // Two strings, each with its own zero, and the zero that closes the list. Either
                // string may be empty.
                w.data = ansi(text(10, true)) + ansi(text(10, true)) + QByteArray(1, '\0');
                break;
            case REG_DWORD:
            case REG_DWORD_BIG_ENDIAN:
                w.data.resize(4);
                // fillRange counts in 32-bit words: one word for the four bytes here, two for the
                // eight of a REG_QWORD.
                random.fillRange(reinterpret_cast<quint32 *>(w.data.data()), 1);
                break;
            case REG_QWORD:
                w.data.resize(8);
                random.fillRange(reinterpret_cast<quint32 *>(w.data.data()), 2);
                break;
            default:
                // Takes 0 to 29 bytes of any value, so empty data and embedded zeros occur as
                // well.
                for (int i = random.bounded(30); i > 0; --i)
                    w.data += char(random.bounded(256));
            }
            // A line break cannot stand in a name of the file: such a name is refused.
            const auto breaks = [](const QString &name) {
                return name.contains(u'\n') || name.contains(u'\r');
            };
            HKEY key = 0;
            const LONG created = registry.registry().RegCreateKeyEx(HKEY_CURRENT_USER, w.key,
                                                                    KEY_ALL_ACCESS, &key);
            QCOMPARE(created, breaks(w.key) ? ERROR_BAD_PATHNAME : ERROR_SUCCESS);
            // A refused key gives no handle, so there is nothing to set or to close.
            if (created != ERROR_SUCCESS)
                continue;
            const LONG set = setValue(registry.registry(), key, w.name, w.type, w.data);
            registry.registry().RegCloseKey(key);
            QCOMPARE(set, breaks(w.name) ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS);
            if (set != ERROR_SUCCESS)
                continue;
            // Names match without regard to case, so this write has replaced an earlier one under
            // the same names. The old entry must go before the new one is added, or the check
            // would expect data that is no longer stored.
            written.removeIf([&w](const Written &o) {
                return o.key.compare(w.key, Qt::CaseInsensitive) == 0
                       && o.name.compare(w.name, Qt::CaseInsensitive) == 0;
            });
            written.append(w);
        }
        // A second Registry on the same path knows nothing of the first one's handles, so what it
        // reads has to come from the file.
        Registry again;
        again.setStorePath(HKEY_CURRENT_USER, registry.path(HKEY_CURRENT_USER));
        for (const Written &w : std::as_const(written)) {
            HKEY key = 0;
            QCOMPARE(again.RegOpenKeyEx(HKEY_CURRENT_USER, w.key, KEY_READ, &key), ERROR_SUCCESS);
            DWORD type = 0;
            const QByteArray data = queryValue(again, key, w.name, &type);
            again.RegCloseKey(key);
            // Prints the names and both byte strings first, because the comparisons below end the
            // test without saying which entry differed.
            if (type != w.type || data != w.data)
                qWarning("key %s value %s type %u: wrote %s, read %s (type %u)", qPrintable(w.key),
                         qPrintable(w.name), unsigned(w.type), w.data.toHex().constData(),
                         data.toHex().constData(), unsigned(type));
            QCOMPARE(type, w.type);
            QCOMPARE(data, w.data);
        }
    }
}

void TestRegistryStore::fullDiskLeavesFileUntouched()
{
    // A write that does not fit fails and leaves the store as it was; once there is room
    // the next write succeeds.
    Test::FullFileSystem disk;
    // The helper needs rights that an ordinary user lacks, so the test is skipped when it could
    // not set up its file system.
    if (!disk.isValid())
        QSKIP("needs a small file system of its own (root)");
    Registry reg;
    const QString store = disk.filePath(QStringLiteral("HKEY_CURRENT_USER.reg"));
    reg.setStorePath(HKEY_CURRENT_USER, store);
    // Puts v0 to v5 in the store while there is room, so there is content that a failed write
    // could damage.
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(reg.WriteRegistryString(HKEY_CURRENT_USER, kMainPath, QStringLiteral("v%1").arg(i),
                                         QStringLiteral("值%1").arg(i)),
                 ERROR_SUCCESS);
    }
    QFile file(store);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // From here on a new version of the store cannot be written in full. The error code is left
    // open; the test asks just for a failure.
    QVERIFY(disk.fill());
    QVERIFY(reg.WriteRegistryString(HKEY_CURRENT_USER, kMainPath, QStringLiteral("new"),
                                    QStringLiteral("新的值"))
            != ERROR_SUCCESS);
    // The path is opened again, so this reads whatever file now stands there, even if the write
    // had put another in its place.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    file.close();
    // The store must also still parse for a reader that had no part in the failed write.
    Registry again;
    again.setStorePath(HKEY_CURRENT_USER, store);
    QCOMPARE(ReadRegistryString(again, HKEY_CURRENT_USER, kMainPath, QStringLiteral("v5")),
             QStringLiteral("值5"));

    disk.makeRoom();
    QCOMPARE(reg.WriteRegistryString(HKEY_CURRENT_USER, kMainPath, QStringLiteral("v6"),
                                     QStringLiteral("值6")),
             ERROR_SUCCESS);
    // again was created before this write and still sees v6, so a read does not depend on what the
    // object read earlier.
    QCOMPARE(ReadRegistryString(again, HKEY_CURRENT_USER, kMainPath, QStringLiteral("v6")),
             QStringLiteral("值6"));
}

void TestRegistryStore::notWritableLeavesFileUntouched()
{
    TempRegistry registry;
    Registry &reg = registry.registry();
    // There is no blank line after the section, which a rewrite would add, so even a rewrite that
    // changes no value would show in the comparison.
    const QByteArray original =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main]\n"
        "\"Start Page\"=\"old\"\n";
    QVERIFY(registry.setContent(HKEY_CURRENT_USER, original));

    // A key opened while the store was writable still cannot write once it is not.
    HKEY key = 0;
    QCOMPARE(reg.RegOpenKeyEx(HKEY_CURRENT_USER, kMainPath, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    registry.setWritable(HKEY_CURRENT_USER, false);
    // The handle has full rights, so the refusal comes from the store's state when the write is
    // made, not from the check at the open.
    QCOMPARE(setValue(reg, key, QStringLiteral("Start Page"), REG_SZ, ansi(QStringLiteral("new"))),
             ERROR_ACCESS_DENIED);
    QCOMPARE(reg.RegDeleteValue(key, QStringLiteral("Start Page")), ERROR_ACCESS_DENIED);
    reg.RegCloseKey(key);
    QCOMPARE(reg.WriteRegistryString(HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page"),
                                     QStringLiteral("new")),
             ERROR_ACCESS_DENIED);
    // The same holds for a key that does not exist yet: it is neither created nor given a value.
    QCOMPARE(reg.WriteRegistryString(HKEY_CURRENT_USER, QStringLiteral("Software\\New"),
                                     QStringLiteral("x"), QStringLiteral("new")),
             ERROR_ACCESS_DENIED);
    QCOMPARE(registry.content(HKEY_CURRENT_USER), original);

    // The other root is unaffected.
    QCOMPARE(reg.WriteRegistryString(HKEY_LOCAL_MACHINE, kMainPath, QStringLiteral("Start Page"),
                                     QStringLiteral("new")),
             ERROR_SUCCESS);

    // A key opened for reading only cannot write either.
    registry.setWritable(true);
    QCOMPARE(reg.RegOpenKeyEx(HKEY_CURRENT_USER, kMainPath, KEY_READ, &key), ERROR_SUCCESS);
    // Here the store is writable again and the handle lacks the right, so both conditions have to
    // hold for a write.
    QCOMPARE(setValue(reg, key, QStringLiteral("Start Page"), REG_SZ, ansi(QStringLiteral("new"))),
             ERROR_ACCESS_DENIED);
    reg.RegCloseKey(key);
    QCOMPARE(registry.content(HKEY_CURRENT_USER), original);
}

// What a rewrite would drop is kept in a copy of the file as found, once.
void TestRegistryStore::malformedFileIsBackedUpBeforeWrite_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<bool>("readsEmpty");

    // Comments are allowed, but a rewrite would drop them: they are kept in the copy.
    QTest::newRow("comments") << QByteArray("Windows Registry Editor Version 5.00\n\n"
                                            "; my own note\n"
                                            "[HKEY_CURRENT_USER\\Software\\A]\n"
                                            "\"x\"=\"1\"\n")
                              << false;
    // A value or key given twice: the last one given counts, as in the registry editor's
    // import; the rewrite keeps only that one, so the file as found is kept in the copy.
    QTest::newRow("value given twice") << QByteArray("Windows Registry Editor Version 5.00\n\n"
                                                     "[HKEY_CURRENT_USER\\Software\\A]\n"
                                                     "\"x\"=\"0\"\n"
                                                     "\"X\"=\"1\"\n")
                                       << false;
    // The two sections for A differ in case and have another key between them, but count as one
    // key. Its value x is "1" from the later section.
    QTest::newRow("key given twice") << QByteArray("Windows Registry Editor Version 5.00\n\n"
                                                   "[HKEY_CURRENT_USER\\Software\\A]\n"
                                                   "\"x\"=\"0\"\n\n"
                                                   "[HKEY_CURRENT_USER\\Software\\B]\n"
                                                   "\"y\"=\"2\"\n\n"
                                                   "[HKEY_CURRENT_USER\\software\\a]\n"
                                                   "\"x\"=\"1\"\n")
                                     << false;
}

void TestRegistryStore::malformedFileIsBackedUpBeforeWrite()
{
    QFETCH(QByteArray, original);
    QFETCH(bool, readsEmpty);

    TempRegistry registry;

    Registry &reg = registry.registry();
    QVERIFY(registry.setContent(HKEY_CURRENT_USER, original));
    // The file can be read before anything is written; making the copy is left to the first write.
    QCOMPARE(ReadRegistryString(reg, HKEY_CURRENT_USER, QStringLiteral("Software\\A"),
                                QStringLiteral("x")),
             readsEmpty ? QString() : QStringLiteral("1"));

    QCOMPARE(reg.WriteRegistryString(HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page"),
                                     QStringLiteral("new")),
             ERROR_SUCCESS);
    // Duplicates and comments vanish in a rewrite, which is why a copy is made. Lines that cannot
    // be read are treated differently: they stay in the file, and
    // damagedStoreKeepsEveryReadableKey expects no copy for them.
    const QStringList copies = backups(registry);
    QCOMPARE(copies.size(), 1);
    QVERIFY(copies.first().startsWith(QLatin1String("HKEY_CURRENT_USER.reg.bak-")));
    QFile copy(QDir(registry.folder()).filePath(copies.first()));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The copy must hold the bytes as found, not a parsed and serialized form, which would already
    // lack the dropped lines.
    QCOMPARE(copy.readAll(), original);

    QCOMPARE(ReadRegistryString(reg, HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page")),
             QStringLiteral("new"));
    RegistryFile now(QStringLiteral("HKEY_CURRENT_USER"));
    QVERIFY(now.parse(registry.content(HKEY_CURRENT_USER)));

    // The next write finds a sound file and makes no further copy.
    QCOMPARE(reg.WriteRegistryString(HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page"),
                                     QStringLiteral("newer")),
             ERROR_SUCCESS);
    // The first write has removed what called for a copy, so a second copy would mean one more
    // file for each write.
    QCOMPARE(backups(registry).size(), 1);
}

void TestRegistryStore::storeThatIsNotAFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("link to /dev/zero") << "zero";
    QTest::newRow("folder") << "folder";
}

// Something at the store's name that is not a file is neither read (a FIFO would block,
// a device never end) nor replaced; the calls fail at once, with a warning.
void TestRegistryStore::storeThatIsNotAFileIsRefused()
{
    QFETCH(QString, kind);
    TempRegistry registry;
    Registry &reg = registry.registry();
    const QString path = registry.path(HKEY_CURRENT_USER);
    // mkfifo is a system call and takes the name in the encoding of the file system, not as a
    // QString.
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    else if (kind == QLatin1String("zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else
        QVERIFY(QDir().mkdir(path));
    const QFileInfo before(path);

    // The test fails if this warning does not appear. An expected message is used up by one match,
    // so it is set again before the write.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("不是普通文件")));
    QCOMPARE(ReadRegistryString(reg, HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page")),
             QString());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("不是普通文件")));
    // Reading hides the reason behind an empty string; the write reports it as ERROR_BADDB.
    QCOMPARE(reg.WriteRegistryString(HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page"),
                                     QStringLiteral("new")),
             ERROR_BADDB);
    const QFileInfo after(path);
    QCOMPARE(after.isSymLink(), before.isSymLink());
    // isFile() follows links and is false for a pipe, a device and a folder alike, so a regular
    // file put in their place would be noticed here.
    QCOMPARE(after.isFile(), false);
    QCOMPARE(after.isDir(), before.isDir());
    QVERIFY(backups(registry).isEmpty());
}

// Every line that can be read is; a line that cannot is skipped (and counted), and only
// a file that cannot be read at all gives nothing.
void TestRegistryStore::parses_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QString>("keyPath");
    QTest::addColumn<QString>("valueName");
    QTest::addColumn<QByteArray>("data"); // empty: no such value

    const QByteArray h = "Windows Registry Editor Version 5.00\n\n";
    const QByteArray k = "[HKEY_CURRENT_USER\\S]\n";
    // Follows the bad line in most damaged rows, so that parses() can check that reading goes on
    // after it.
    const QByteArray good = "\"w\"=hex:09\n";
    const QString s = QStringLiteral("S");
    const QString v = QStringLiteral("v");
    QTest::newRow("empty file") << QByteArray() << true << 0 << QString() << QString()
                                << QByteArray();
    QTest::newRow("header only") << h << true << 0 << QString() << QString() << QByteArray();
    QTest::newRow("crlf and blank lines")
        << QByteArray("\r\nWindows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\S]\r\n"
                      "\r\n\"v\"=hex:01\r\n")
        << true << 0 << s << v << QByteArray("\x01");
    // A lone CR ends a line just like LF, also after the backslash of a continued hex value, which
    // then runs on to the next line.
    QTest::newRow("cr only") << QByteArray(
        "Windows Registry Editor Version 5.00\r\r[HKEY_CURRENT_USER\\S]\r"
        "\"w\"=hex:09\r\"v\"=hex:01,\\\r  02\r")
                             << true << 0 << s << v << QByteArray("\x01\x02");
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF") + h + k + "\"v\"=hex:02\n"
                               << true << 0 << s << v << QByteArray("\x02");
    QTest::newRow("hex continuation") << h + k + "\"v\"=hex:01,\\\n  02,\\\n\t03\n"
                                      << true << 0 << s << v << QByteArray("\x01\x02\x03");
    QTest::newRow("uppercase hex and dword") << h + k + "\"v\"=DWORD:0000000A\n"
                                             << true << 0 << s << v << QByteArray("\x0a\0\0\0", 4);
    // The root's own values belong to the empty key path.
    QTest::newRow("root key itself") << h + "[HKEY_CURRENT_USER]\n\"v\"=hex:05\n"
                                     << true << 0 << QString() << v << QByteArray("\x05");
    QTest::newRow("name with backslash and quote")
        << h + k + R"("a\\b\"c"=hex:07)" + "\n"
        << true << 0 << s << QStringLiteral("a\\b\"c") << QByteArray("\x07");
    QTest::newRow("later duplicate wins") << h + k + "\"v\"=hex:01\n\"V\"=hex:02\n"
                                          << true << 0 << s << v << QByteArray("\x02");
    // A missing first line costs nothing, while in the next row a first line with other text
    // counts as one skipped line.
    QTest::newRow("no header, keys read all the same") << k + "\"v\"=hex:03\n"
                                                       << true << 0 << s << v << QByteArray("\x03");
    QTest::newRow("wrong header") << QByteArray("REGEDIT4\n\n") + k + "\"v\"=hex:04\n"
                                  << true << 1 << s << v << QByteArray("\x04");
    QTest::newRow("value before key")
        << h + "\"v\"=hex:01\n" + k + good << true << 1 << s << v << QByteArray();
    // Two lines are skipped, the section and the value below it. The value must not end up under
    // this root, although the path S is the same.
    QTest::newRow("other root") << h + "[HKEY_LOCAL_MACHINE\\S]\n\"v\"=hex:01\n" + k + good << true
                                << 2 << s << v << QByteArray();
    // The root's name has to end where the backslash begins; a longer name that merely starts with
    // it is another root.
    QTest::newRow("root name prefix only")
        << h + "[HKEY_CURRENT_USERX\\S]\n" + k + good << true << 1 << s << v << QByteArray();
    // The deletion forms of registry files, [-key] here and "name"=- in the next row, are not
    // carried out but skipped like other lines that cannot be read.
    QTest::newRow("key deletion") << h + "[-HKEY_CURRENT_USER\\S]\n" + k + good << true << 1 << s
                                  << v << QByteArray();
    QTest::newRow("value deletion")
        << h + k + "\"v\"=-\n" + good << true << 1 << s << v << QByteArray();
    // A readable key comes first here. The unreadable section must close it, or the value below
    // would be added to S.
    QTest::newRow("values below a key that cannot be read")
        << h + k + good + "[HKEY_LOCAL_MACHINE\\S]\n\"v\"=hex:01\n"
        << true << 2 << s << v << QByteArray();
    QTest::newRow("empty key component")
        << h + "[HKEY_CURRENT_USER\\S\\\\T]\n" + k + good << true << 1 << s << v << QByteArray();
    QTest::newRow("unterminated string")
        << h + k + "\"v\"=\"abc\n" + good << true << 1 << s << v << QByteArray();
    QTest::newRow("text after string")
        << h + k + "\"v\"=\"abc\" x\n" + good << true << 1 << s << v << QByteArray();
    // The file holds a backslash followed by the letter n. An unknown escape makes the line
    // unreadable instead of being taken literally.
    QTest::newRow("unknown escape")
        << h + k + "\"v\"=\"a\\nb\"\n" + good << true << 1 << s << v << QByteArray();
    QTest::newRow("bad hex byte") << h + k + "\"v\"=hex:1g\n" + good << true << 1 << s << v
                                  << QByteArray();
    QTest::newRow("hex byte too wide")
        << h + k + "\"v\"=hex:100\n" + good << true << 1 << s << v << QByteArray();
    // Nine digits are refused although the number is 1: the number of digits is limited, not just
    // the value.
    QTest::newRow("dword too long")
        << h + k + "\"v\"=dword:000000001\n" + good << true << 1 << s << v << QByteArray();
    QTest::newRow("dword empty") << h + k + "\"v\"=dword:\n" + good << true << 1 << s << v
                                 << QByteArray();
    // D6 opens a two-byte sequence and D0 cannot continue it. The damage is limited to this line,
    // and the next is read.
    QTest::newRow("a line not utf-8")
        << h + k + "\"v\"=\"\xD6\xD0\"\n" + good << true << 1 << s << v << QByteArray();
    // After the byte order mark a single byte is left, half a UTF-16 unit, so the file as a whole
    // is refused and no skipped lines are counted.
    QTest::newRow("utf-16 odd length")
        << QByteArray("\xFF\xFE\x57", 3) << false << 0 << s << v << QByteArray();
    // The literal is split after \x7F because a hex escape takes in every hex digit that follows,
    // and E is one.
    QTest::newRow("not a store at all") << QByteArray("\x7F"
                                                      "ELF\x02\x01\x01\0\0\0",
                                                      10)
                                        << false << 0 << s << v << QByteArray();
}

void TestRegistryStore::parses()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(int, skipped);
    QFETCH(QString, keyPath);
    QFETCH(QString, valueName);
    QFETCH(QByteArray, data);

    RegistryFile file(QStringLiteral("HKEY_CURRENT_USER"));
    QString error;
    QCOMPARE(file.parse(text, &error), ok);
    QCOMPARE(file.skippedLines(), skipped);
    // The error text is set even when parse() succeeds, as soon as a line was skipped. A caller
    // must use the return value to tell whether the file could be read.
    QCOMPARE(error.isEmpty(), ok && skipped == 0);
    if (!ok) {
        // A refused file leaves no keys behind, so a caller cannot mistake a partial result for
        // the store.
        QVERIFY(file.keys().isEmpty());
        return;
    }
    // The lines after a skipped one are read.
    if (skipped > 0 && text.contains("\"w\"=hex:09"))
        QVERIFY(file.value(keyPath, QStringLiteral("w")));
    const RegValue *value = file.value(keyPath, valueName);
    // An absent value is reported as a null pointer. Rows use empty data for that case, so none of
    // them can expect a value that exists with no data.
    if (data.isEmpty()) {
        QVERIFY(!value);
        return;
    }
    QVERIFY(value);
    QCOMPARE(value->data, data);
}

// A damaged store keeps every key it can be read for through a write, and the lines it
// cannot be read for stay in the file; one that cannot be read at all is not written
// over. Before, one bad line (a lone backslash, CR line ends) read the whole file as
// empty and the next write kept only the new value.
void TestRegistryStore::damagedStoreKeepsEveryReadableKey_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QStringList>("readable"); // "key|name|value"
    QTest::addColumn<QByteArrayList>("keptLines");

    const QByteArray h = "Windows Registry Editor Version 5.00\n\n";
    // The parts are split at '|' by the test, so none of the keys, names or values here may
    // contain one.
    const QStringList both{QStringLiteral("Software\\A|x|1"), QStringLiteral("Software\\B|y|2")};
    // The file has single backslashes in the path, and \U, \m and \n are not known escapes. The
    // line cannot be read, but must come through the writes unchanged.
    QTest::newRow("a lone backslash") << h
                                             + "[HKEY_CURRENT_USER\\Software\\A]\n\"x\"=\"1\"\n"
                                               "\"Path\"=\"C:\\Users\\me\\new\"\n\n[HKEY_CURRENT_"
                                               "USER\\Software\\B]\n\"y\"=\"2\"\n"
                                      << both << QByteArrayList{"\"Path\"=\"C:\\Users\\me\\new\""};
    QTest::newRow("CR line ends") << QByteArray(
        "Windows Registry Editor Version 5.00\r\r[HKEY_CURRENT_USER\\Software\\A]\r"
        "\"x\"=\"1\"\r\r[HKEY_CURRENT_USER\\Software\\B]\r\"y\"=\"2\"\r")
                                  << both << QByteArrayList{};
    // LF, CR LF and lone CR stand side by side, and the last line has no end at all; both keys
    // must still be found.
    QTest::newRow("mixed line ends and a stray line") << QByteArray(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\A]"
        "\n\"x\"=\"1\"\rwhat is this\r\n[HKEY_CURRENT_USER\\Software\\B]\n\"y\"=\"2\"")
                                                      << both << QByteArrayList{"what is this"};
    QTest::newRow("a line not utf-8")
        << h
               + "[HKEY_CURRENT_USER\\Software\\A]\n\"x\"=\"1\"\n\"z\"=\"\xD6\xD0\"\n"
                 "[HKEY_CURRENT_USER\\Software\\B]\n\"y\"=\"2\"\n"
        << both << QByteArrayList{"\"z\"=\"\xD6\xD0\""};
    QTest::newRow("no header") << QByteArray("[HKEY_CURRENT_USER\\Software\\A]\n\"x\"=\"1\"\n"
                                             "[HKEY_CURRENT_USER\\Software\\B]\n\"y\"=\"2\"\n")
                               << both << QByteArrayList{};
    QTest::newRow("not a store at all")
        << QByteArray("\xFF\xFE\x57", 3) << QStringList{} << QByteArrayList{};
}

void TestRegistryStore::damagedStoreKeepsEveryReadableKey()
{
    QFETCH(QByteArray, original);
    QFETCH(QStringList, readable);
    QFETCH(QByteArrayList, keptLines);

    TempRegistry registry;

    Registry &reg = registry.registry();
    QVERIFY(registry.setContent(HKEY_CURRENT_USER, original));
    // Returns a bool instead of comparing with QCOMPARE, which would leave just the lambda and let
    // the test go on.
    auto check = [&] {
        for (const QString &entry : readable) {
            const QStringList parts = entry.split(QLatin1Char('|'));
            if (ReadRegistryString(reg, HKEY_CURRENT_USER, parts.at(0), parts.at(1)) != parts.at(2))
                return false;
        }
        return true;
    };
    // Reading is checked before the write, so that a later failure points to the write.
    QVERIFY(check());

    const LONG written = reg.WriteRegistryString(
        HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page"), QStringLiteral("new"));
    if (readable.isEmpty()) {
        // Nothing to read: not ours to write over.
        QCOMPARE(written, ERROR_BADDB);
        QCOMPARE(registry.content(HKEY_CURRENT_USER), original);
        return;
    }
    QCOMPARE(written, ERROR_SUCCESS);
    QVERIFY(check());
    QCOMPARE(ReadRegistryString(reg, HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page")),
             QStringLiteral("new"));
    const QByteArray now = registry.content(HKEY_CURRENT_USER);
    // Line ends are normalized to LF by the write, so a kept line is looked for with LF even where
    // the original had another end.
    for (const QByteArray &line : keptLines)
        QVERIFY2(now.contains(line + '\n'), now.constData());
    // A second write finds the same: nothing goes, nothing piles up.
    QCOMPARE(reg.WriteRegistryString(HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page"),
                                     QStringLiteral("newer")),
             ERROR_SUCCESS);
    QVERIFY(check());
    const QByteArray after = registry.content(HKEY_CURRENT_USER);
    // Exactly one copy of each kept line: a rewrite that added them again would make the file grow
    // with every write.
    for (const QByteArray &line : keptLines)
        QCOMPARE(after.count(line + '\n'), 1);
    // The unreadable lines are still in the store itself, so no separate copy is needed.
    QVERIFY(backups(registry).isEmpty());
}

// A store of a great many keys (a 14 MB file) is read and changed as a whole. Lookups are
// hashed, so this takes about a second; the time itself is measured in the registry
// benchmark. Its own ctest entry (tst_registrystore_large) has a time limit.
void TestRegistryStore::largeStoreReadsAndWritesWhole()
{
    if (qEnvironmentVariableIsEmpty("QEL3_LARGE_TESTS"))
        QSKIP("runs as its own ctest entry, tst_registrystore_large");
    constexpr int keys = 200000;
    const QByteArray text = largeStoreText(keys);
    RegistryFile file(QStringLiteral("HKEY_CURRENT_USER"));
    QVERIFY(file.parse(text));
    // Just keys with a section are counted. The Vendor keys above them exist without one, which
    // the next two checks look up by parent name, one number inside the range and one past it.
    QCOMPARE(file.keys().size(), keys);
    QVERIFY(file.keyExists(QStringLiteral("software\\VENDOR199999")));
    QVERIFY(!file.keyExists(QStringLiteral("Software\\Vendor200000")));
    QCOMPARE(file.serialize(), text);

    TempRegistry registry;

    Registry &reg = registry.registry();
    QVERIFY(registry.setContent(HKEY_CURRENT_USER, text));
    // The last key is used because a read or a write that stopped early would miss it first.
    const QString last = QStringLiteral("Software\\Vendor%1\\Main").arg(keys - 1);
    QCOMPARE(ReadRegistryString(reg, HKEY_CURRENT_USER, last, QStringLiteral("Start Page")),
             QStringLiteral("http://example.com/%1").arg(keys - 1));
    QCOMPARE(reg.WriteRegistryString(HKEY_CURRENT_USER, last, QStringLiteral("Start Page"),
                                     QStringLiteral("changed")),
             ERROR_SUCCESS);
    QCOMPARE(reg.WriteRegistryString(HKEY_CURRENT_USER, QStringLiteral("Software\\New"),
                                     QStringLiteral("x"), QStringLiteral("1")),
             ERROR_SUCCESS);
    RegistryFile now(QStringLiteral("HKEY_CURRENT_USER"));
    QVERIFY(now.parse(registry.content(HKEY_CURRENT_USER)));
    // Changing an existing value adds no key, so the one extra comes from Software\New.
    QCOMPARE(now.keys().size(), keys + 1);
    QCOMPARE(ReadRegistryString(reg, HKEY_CURRENT_USER, last, QStringLiteral("start page")),
             QStringLiteral("changed"));
    QCOMPARE(ReadRegistryString(reg, HKEY_CURRENT_USER, QStringLiteral("Software\\Vendor7\\Main"),
                                QStringLiteral("Start Page")),
             QStringLiteral("http://example.com/7"));
}

void TestRegistryStore::lockLeftByACrashDoesNotBlock_data()
{
    QTest::addColumn<QByteArray>("lockContent");
    // A process killed between creating its lock file and writing into it.
    QTest::newRow("empty lock file") << QByteArray();
    // A lock file naming a process that is gone.
    QTest::newRow("lock of a dead process") << QByteArray("999999\nqel3reader\nhost\n");
}

// A lock is the holder's while it lives and no longer: whatever a crash left beside the
// store does not hold a later write up, and nothing is left behind after it.
void TestRegistryStore::lockLeftByACrashDoesNotBlock()
{
    QFETCH(QByteArray, lockContent);
    TempRegistry registry;
    Registry &reg = registry.registry();
    // The lock file is expected beside the store, under its name with ".lock" added; the tests
    // rely on this naming.
    const QString lockPath = registry.path(HKEY_CURRENT_USER) + QLatin1String(".lock");
    QFile lock(lockPath);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    // Writes the leftover by hand, so no living process holds a lock on it.
    lock.write(lockContent);
    lock.close();

    QCOMPARE(reg.WriteRegistryString(HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page"),
                                     QStringLiteral("new")),
             ERROR_SUCCESS);
    QCOMPARE(ReadRegistryString(reg, HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page")),
             QStringLiteral("new"));
    // The write also clears away the file it did not create itself, not just a lock of its own.
    QVERIFY(!QFileInfo::exists(lockPath));
}

// A writer killed in the middle of its write: the store is whole, and the next write goes
// through at once.
void TestRegistryStore::writerKilledWhileHoldingTheLock()
{
    TempRegistry registry;
    Registry &reg = registry.registry();
    const QString store = registry.path(HKEY_CURRENT_USER);
    const QString lockPath = store + QLatin1String(".lock");
    // A large store makes each write take longer, which leaves time to hit the writer in the
    // middle of one.
    QVERIFY(registry.setContent(HKEY_CURRENT_USER, largeStoreText(20000)));
    for (int round = 0; round < 3; ++round) {
        QProcess *writer = startWriter(store, QStringLiteral("w"), -1, this);
        QVERIFY(writer->waitForStarted());
        // Waits until the writer has taken the lock. This depends on no lock file being left from
        // the round before, which lockLeftByACrashDoesNotBlock checks for a write.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lockPath), 30000);
        ::kill(pid_t(writer->processId()), SIGKILL);
        // SIGKILL gives the process no chance to clean up. Its end is awaited here, so that the
        // write below meets a dead holder and not a dying one.
        QVERIFY(writer->waitForFinished());
        delete writer;

        QCOMPARE(reg.WriteRegistryString(HKEY_CURRENT_USER, QStringLiteral("Software\\After"),
                                         QStringLiteral("round"), QString::number(round)),
                 ERROR_SUCCESS);
        // What the killed writer had stored is not checked, since its last value may or may not
        // have arrived. The file must parse, take the new value and still have its last original
        // key.
        RegistryFile now(QStringLiteral("HKEY_CURRENT_USER"));
        QVERIFY(now.parse(registry.content(HKEY_CURRENT_USER)));
        QCOMPARE(ReadRegistryString(reg, HKEY_CURRENT_USER, QStringLiteral("Software\\After"),
                                    QStringLiteral("round")),
                 QString::number(round));
        QCOMPARE(ReadRegistryString(reg, HKEY_CURRENT_USER,
                                    QStringLiteral("Software\\Vendor19999\\Main"),
                                    QStringLiteral("Start Page")),
                 QStringLiteral("http://example.com/19999"));
    }
}

// Writers in several processes at once: every value each one wrote is in the store.
void TestRegistryStore::concurrentWritersLoseNothing()
{
    TempRegistry registry;
    const QString store = registry.path(HKEY_CURRENT_USER);
    constexpr int writers = 4;
    constexpr int values = 25;
    QList<QProcess *> processes;
    // All writers are started before the first is waited for, so that they overlap. Their prefixes
    // p0- to p3- keep the names apart; no value can replace another's.
    for (int w = 0; w < writers; ++w)
        processes.append(startWriter(store, QStringLiteral("p%1-").arg(w), values, this));
    for (QProcess *process : std::as_const(processes)) {
        QVERIFY(process->waitForFinished(60000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        // Exit code 0 means that each write reported success, so a value missing below would have
        // been lost by another writer and not refused.
        QCOMPARE(process->exitCode(), 0);
        delete process;
    }
    RegistryFile file(QStringLiteral("HKEY_CURRENT_USER"));
    QVERIFY(file.parse(registry.content(HKEY_CURRENT_USER)));
    const RegKey *key = file.key(QStringLiteral("Software\\Writers"));
    QVERIFY(key);
    // 4 * 25 = 100 values. A writer that read the file before another's change and wrote it back
    // afterwards would leave fewer.
    QCOMPARE(key->values.size(), writers * values);
    // Neither lock files nor temporary files may remain once all writers have ended.
    QCOMPARE(QDir(registry.folder()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("HKEY_CURRENT_USER.reg")});
}

void TestRegistryStore::handles()
{
    TempRegistry registry;
    Registry &reg = registry.registry();
    HKEY parent = 0;
    QCOMPARE(reg.RegCreateKeyEx(HKEY_CURRENT_USER, QStringLiteral("Software\\Microsoft"),
                                KEY_ALL_ACCESS, &parent),
             ERROR_SUCCESS);
    QVERIFY(parent != 0);

    // Keys open relative to an open key, and "" opens the same key again.
    HKEY child = 0;
    QCOMPARE(reg.RegCreateKeyEx(parent, QStringLiteral("Internet Explorer\\Main"), KEY_ALL_ACCESS,
                                &child),
             ERROR_SUCCESS);
    QCOMPARE(setValue(reg, child, QStringLiteral("Start Page"), REG_SZ, ansi(QStringLiteral("x"))),
             ERROR_SUCCESS);
    HKEY again = 0;
    QCOMPARE(reg.RegOpenKeyEx(child, QString(), KEY_QUERY_VALUE, &again), ERROR_SUCCESS);
    // Each open gives a handle of its own, even for the same key; both have to be closed.
    QVERIFY(again != child);
    DWORD type = 0;
    // The value was set through child and is read through again, so handles lead to the same
    // stored data and not to copies.
    QCOMPARE(queryValue(reg, again, QStringLiteral("start page"), &type), QByteArray("x\0", 2));

    // Deleting a value.
    QCOMPARE(reg.RegDeleteValue(child, QStringLiteral("START PAGE")), ERROR_SUCCESS);
    // The second delete uses the other spelling and finds nothing, so the first removed the value
    // in spite of its different case.
    QCOMPARE(reg.RegDeleteValue(child, QStringLiteral("Start Page")), ERROR_FILE_NOT_FOUND);
    QCOMPARE(queryValue(reg, again, QStringLiteral("Start Page"), &type), QByteArray("<missing>"));

    // A key opened without the query right cannot read.
    HKEY writeOnly = 0;
    QCOMPARE(reg.RegOpenKeyEx(child, QString(), KEY_SET_VALUE, &writeOnly), ERROR_SUCCESS);
    DWORD size = 0;
    // The default value does not exist here, yet the answer is about the right and not a missing
    // value: rights are checked before the lookup. Asking for the size alone needs the query right
    // as well.
    QCOMPARE(reg.RegQueryValueEx(writeOnly, QString(), nullptr, nullptr, &size),
             ERROR_ACCESS_DENIED);

    // A parent opened without the create right cannot create below it.
    HKEY readOnly = 0;
    QCOMPARE(reg.RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("Software"), KEY_READ, &readOnly),
             ERROR_SUCCESS);
    HKEY created = 0;
    // The right to create is taken from the handle below which the key would be made, not from the
    // rights asked for the new key.
    QCOMPARE(reg.RegCreateKeyEx(readOnly, QStringLiteral("New"), KEY_READ, &created),
             ERROR_ACCESS_DENIED);

    // Buffer without size, bad paths, and closed handles.
    uchar buffer[4];
    // Without a size the call cannot know how much fits into the buffer, so it refuses before
    // looking for the value.
    QCOMPARE(reg.RegQueryValueEx(again, QString(), nullptr, buffer, nullptr),
             ERROR_INVALID_PARAMETER);
    // Paths are relative to the given handle, so one that starts with a backslash, and thus with
    // an empty component, is malformed.
    QCOMPARE(reg.RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("\\Software"), KEY_READ, &created),
             ERROR_BAD_PATHNAME);
    for (HKEY key : {parent, child, again, writeOnly, readOnly})
        QCOMPARE(reg.RegCloseKey(key), ERROR_SUCCESS);
    // A closed handle is no longer known, so a second close and a query both report it, the same
    // as for the made-up number below.
    QCOMPARE(reg.RegCloseKey(child), ERROR_INVALID_HANDLE);
    QCOMPARE(reg.RegQueryValueEx(child, QString(), nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    QCOMPARE(reg.RegOpenKeyEx(0x4321, QString(), KEY_READ, &created), ERROR_INVALID_HANDLE);
    // The predefined roots are not opened and need no closing; closing one succeeds, so callers
    // can treat all handles alike.
    QCOMPARE(reg.RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

void TestRegistryStore::defaultLocations()
{
    Registry reg;
    // The variable belongs to the whole process, so its value is kept and put back for the tests
    // that follow.
    const QByteArray saved = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_DIRS", "/opt/conf:/etc/xdg");
    // Of the folders in the colon-separated list the first one is used.
    QCOMPARE(reg.storePath(HKEY_LOCAL_MACHINE),
             QStringLiteral("/opt/conf/qel3reader/HKEY_LOCAL_MACHINE.reg"));
    qunsetenv("XDG_CONFIG_DIRS");
    // The same object gives another path after the change, so the location is worked out when
    // asked for and not when the Registry is created.
    QCOMPARE(reg.storePath(HKEY_LOCAL_MACHINE),
             QStringLiteral("/etc/xdg/qel3reader/HKEY_LOCAL_MACHINE.reg"));
    // A null array means that the variable was not set and an empty one that it was set to
    // nothing, so the first case must stay unset.
    if (!saved.isNull())
        qputenv("XDG_CONFIG_DIRS", saved);

    QCOMPARE(reg.storePath(HKEY_CURRENT_USER),
             QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                 + QStringLiteral("/HKEY_CURRENT_USER.reg"));
    {
        // A path set for one Registry holds for that object; the check after this block shows that
        // reg still has its default.
        TempRegistry registry;
        QCOMPARE(registry.registry().storePath(HKEY_CURRENT_USER),
                 registry.path(HKEY_CURRENT_USER));
    }
    QVERIFY(reg.storePath(HKEY_CURRENT_USER).endsWith(QLatin1String("/HKEY_CURRENT_USER.reg")));
}

// Written out instead of using the Qt Test macro, because the program must be able to act as a
// writer before a test starts. The application object comes first, as startWriter needs it to find
// the program's path.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString writer = qEnvironmentVariable(kWriterVariable);
    // initTestCase does not run in this mode, so the standard paths are not redirected; runWriter
    // sets the path of its store itself. Its result is handed on as the exit code that the tests
    // check.
    if (!writer.isEmpty())
        return runWriter(writer);
    TestRegistryStore test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_registrystore.moc"
