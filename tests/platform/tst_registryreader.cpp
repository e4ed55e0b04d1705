/*
 * Checks what the registry reading functions return for stores given as registry editor text. A
 * test puts the text in place with setContent, or writes a value through the Registry, then reads
 * it back with ReadRegistryString. That function reports failure by an empty string, so a missing
 * value, a type without text, an overlong value and a refused open look alike here. The raw
 * RegOpenKeyEx and RegQueryValueEx calls are used where the error code or the needed size matters.
 */
#include "core/textcodec.h"
#include "platform/registryreader.h"
#include "support/tempregistry.h"

#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

using namespace Qel3;
using Qel3::Test::TempRegistry;

namespace {

const QByteArray kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";
const QByteArray kMainKey = "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main]\r\n";
// Spelled SOFTWARE here and Software in kMainKey, so a read through this path also depends on key
// names matching without regard to case.
const QString kMainPath = QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer\\Main");

// A store holding one value line under the browser's key.
QByteArray mainStore(const QByteArray &valueLine)
{
    // valueLine comes without a line end. It may hold several lines if the caller puts breaks
    // between them, as the malformed line row does.
    return kHeader + kMainKey + valueLine + "\r\n";
}

// hex(n): bytes of a UTF-16LE string with its zero.
QByteArray hexUtf16(const QString &text)
{
    // The low byte of each UTF-16 unit goes first: "a" becomes 61,00,00,00, the last two bytes
    // being the zero.
    QByteArray out;
    for (QChar c : text + QChar(0)) {
        out += QByteArray::number(c.unicode() & 0xFF, 16).rightJustified(2, '0') + ','
               + QByteArray::number(c.unicode() >> 8, 16).rightJustified(2, '0') + ',';
    }
    // Drops the comma after the last byte, so that a caller can append more bytes, such as
    // ",00,00".
    out.chop(1);
    return out;
}

// A REG_SZ whose GB18030 form, terminating zero included, is exactly bytes long.
QString stringOfAnsiSize(int bytes)
{
    QString s;
    // The 1 stands for the terminating zero and the 2 for the next character. For 1024 bytes this
    // stops at 511 characters, 1022 bytes.
    while (toGb18030(s).size() + 1 + 2 <= bytes)
        s += QStringLiteral("中");
    // Fills the odd byte that two-byte characters cannot: for 1024 one 'a' gives 1023 bytes and
    // the zero. For 1023 and 1025 none is needed.
    while (toGb18030(s).size() + 1 < bytes)
        s += QLatin1Char('a');
    return s;
}

} // namespace

// Each _data function supplies the rows for the test of the same name, which runs once per row
// with a registry of its own.
class TestRegistryReader : public QObject
{
    Q_OBJECT

private slots:
    // Test mode moves the standard locations, so a default store path does not lead to the user's
    // own configuration.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void readsValues_data();
    void readsValues();
    void bufferLimitOnAnsiForm_data();
    void bufferLimitOnAnsiForm();
    void utf16FileWithByteOrderMark();
    void machineRoot();
    void readOnlyStoreRefusesTheReadersRights();
    void readOnlyStoreByFilePermissions();
    void invalidRoots();
};

void TestRegistryReader::readsValues_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QString>("subKey");
    QTest::addColumn<QString>("valueName");
    QTest::addColumn<QString>("expected");

    const QString sp = QStringLiteral("Start Page");
    QTest::newRow("string as stored, spaces kept")
        << mainStore("\"Start Page\"=\" http://www.example.com/ \"") << kMainPath << sp
        << QStringLiteral(" http://www.example.com/ ");
    QTest::newRow("escaped quote and backslash")
        << mainStore(R"("Start Page"="C:\\a \"b\"")") << kMainPath << sp
        << QStringLiteral("C:\\a \"b\"");
    QTest::newRow("chinese text") << mainStore("\"Start Page\"=\"\xE6\xA0\x8E\xE8\x88\x9F\"")
                                  << kMainPath << sp << QStringLiteral("栎舟");
    // The bytes are U+20000 and U+1F600 in UTF-8. Both need four bytes in GB18030, so a two-byte
    // encoding on the way would lose them.
    QTest::newRow("outside GBK comes back intact")
        << mainStore("\"Start Page\"=\"a\xF0\xA0\x80\x80\xF0\x9F\x98\x80z\"") << kMainPath << sp
        << QStringLiteral("a\U00020000\U0001F600z");
    QTest::newRow("names case-insensitive")
        << mainStore("\"START page\"=\"x\"")
        << QStringLiteral("software\\MICROSOFT\\internet explorer\\MAIN")
        << QStringLiteral("start PAGE") << QStringLiteral("x");
    QTest::newRow("trailing backslash on key")
        << mainStore("\"Start Page\"=\"x\"") << kMainPath + QLatin1Char('\\') << sp
        << QStringLiteral("x");
    // An empty value name asks for the key's default value, which the file writes as @.
    QTest::newRow("default value")
        << mainStore("@=\"dflt\"") << kMainPath << QString() << QStringLiteral("dflt");
    QTest::newRow("expand string untouched")
        << mainStore("\"Start Page\"=hex(2):" + hexUtf16(QStringLiteral("%SystemRoot%\\x.htm")))
        << kMainPath << sp << QStringLiteral("%SystemRoot%\\x.htm");
    // The units are "ab", a zero, "c" and a zero; what follows the first zero is not returned.
    QTest::newRow("string cut at first zero")
        << mainStore("\"Start Page\"=hex(1):61,00,62,00,00,00,63,00,00,00") << kMainPath << sp
        << QStringLiteral("ab");
    QTest::newRow("string without its zero") << mainStore("\"Start Page\"=hex(1):61,00,62,00")
                                             << kMainPath << sp << QStringLiteral("ab");
    QTest::newRow("dword decimal")
        << mainStore("\"Start Page\"=dword:0000000a") << kMainPath << sp << QStringLiteral("10");
    // Read as a signed 32-bit number this would come out as -2147483648.
    QTest::newRow("dword 2^31 unsigned") << mainStore("\"Start Page\"=dword:80000000") << kMainPath
                                         << sp << QStringLiteral("2147483648");
    QTest::newRow("dword max unsigned") << mainStore("\"Start Page\"=dword:ffffffff") << kMainPath
                                        << sp << QStringLiteral("4294967295");
    // The single byte 0a is taken as the lowest one and the three absent bytes as zero, which
    // gives 10.
    QTest::newRow("dword short data zero-filled")
        << mainStore("\"Start Page\"=hex(4):0a") << kMainPath << sp << QStringLiteral("10");
    // From here to the qword row the value exists, but the reader gives no text for its type. The
    // appended ",00,00" is the zero that closes the list.
    QTest::newRow("multi string empty")
        << mainStore("\"Start Page\"=hex(7):" + hexUtf16(QStringLiteral("a")) + ",00,00")
        << kMainPath << sp << QString();
    QTest::newRow("binary empty") << mainStore("\"Start Page\"=hex:68,00,74,00,00,00") << kMainPath
                                  << sp << QString();
    QTest::newRow("none empty") << mainStore("\"Start Page\"=hex(0):") << kMainPath << sp
                                << QString();
    QTest::newRow("qword empty") << mainStore("\"Start Page\"=hex(b):01,00,00,00,00,00,00,00")
                                 << kMainPath << sp << QString();
    QTest::newRow("missing value") << mainStore("\"Other\"=\"x\"") << kMainPath << sp << QString();
    QTest::newRow("missing key") << mainStore("\"Start Page\"=\"x\"")
                                 << QStringLiteral("Software\\Microsoft\\Internet Explorer\\Nope")
                                 << sp << QString();
    // Software\Microsoft has no section of its own and exists as the parent of the Main key, whose
    // values must not show up in it.
    QTest::newRow("parent key exists, value is not there")
        << mainStore("\"Start Page\"=\"x\"") << QStringLiteral("Software\\Microsoft") << sp
        << QString();
    // The empty array tells readsValues to create no file at all.
    QTest::newRow("no store file") << QByteArray() << kMainPath << sp << QString();
    // A damaged store gives what can still be read: a missing first line or a line that
    // makes no sense costs only itself.
    QTest::newRow("store without its first line reads its values")
        << QByteArray(kMainKey + "\"Start Page\"=\"x\"\r\n") << kMainPath << sp
        << QStringLiteral("x");
    QTest::newRow("malformed line anywhere is skipped")
        << mainStore("\"Start Page\"=\"x\"\r\nnonsense") << kMainPath << sp << QStringLiteral("x");
    QTest::newRow("double backslash in key")
        << mainStore("\"Start Page\"=\"x\"") << QStringLiteral("Software\\\\Microsoft") << sp
        << QString();
}

void TestRegistryReader::readsValues()
{
    QFETCH(QByteArray, store);
    QFETCH(QString, subKey);
    QFETCH(QString, valueName);
    QFETCH(QString, expected);

    TempRegistry registry;

    Registry &reg = registry.registry();
    QVERIFY(registry.isValid());
    if (!store.isEmpty())
        QVERIFY(registry.setContent(HKEY_CURRENT_USER, store));

    const QString result = ReadRegistryString(reg, HKEY_CURRENT_USER, subKey, valueName);
    QCOMPARE(result, expected);
    // Both functions must give the same answer for each row.
    QCOMPARE(GetKeyValue(reg, HKEY_CURRENT_USER, subKey, valueName), expected);
    // Reading never changes the store.
    if (!store.isEmpty())
        QCOMPARE(registry.content(HKEY_CURRENT_USER), store);
}

void TestRegistryReader::bufferLimitOnAnsiForm_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("whole");

    // Sizes include the terminating zero, so 1024 is the largest that still comes back whole.
    for (int size : {1023, 1024, 1025}) {
        const QString ascii(size - 1, QLatin1Char('a'));
        QTest::addRow("ascii %d bytes", size) << ascii << (size <= 1024);
        const QString mixed = stringOfAnsiSize(size);
        QTest::addRow("two-byte characters %d bytes", size) << mixed << (size <= 1024);
    }
    // 255 four-byte characters and three ASCII ones: 1023 bytes and the zero.
    QString four;
    // Each step adds a surrogate pair, two QChars but four encoded bytes: 255 * 4 = 1020, and
    // "abc" makes 1023.
    for (int i = 0; i < 255; ++i)
        four += QStringLiteral("\U00020000");
    QTest::newRow("four-byte characters 1024 bytes") << four + QStringLiteral("abc") << true;
    QTest::newRow("four-byte characters 1025 bytes") << four + QStringLiteral("abcd") << false;
    // 512 characters would fit as UTF-16 text in 1024 bytes; their GB18030 form does not.
    QTest::newRow("512 chinese characters") << QString(512, QChar(0x4E2D)) << false;
}

void TestRegistryReader::bufferLimitOnAnsiForm()
{
    QFETCH(QString, value);
    QFETCH(bool, whole);

    TempRegistry registry;

    Registry &reg = registry.registry();
    // A new TempRegistry has neither the key nor a store file, so this write makes both.
    QCOMPARE(
        reg.WriteRegistryString(HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page"), value),
        ERROR_SUCCESS);
    const QString result = ReadRegistryString(reg, HKEY_CURRENT_USER, kMainPath,
                                              QStringLiteral("Start Page"));
    // A value over the limit gives an empty string, not its first 1024 bytes.
    QCOMPARE(result, whole ? value : QString());

    // The raw interface tells how much room the value needs.
    HKEY key = 0;
    QCOMPARE(reg.RegOpenKeyEx(HKEY_CURRENT_USER, kMainPath, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    DWORD size = 0;
    DWORD type = 0;
    // With a null buffer the call reports the type and size without copying data.
    QCOMPARE(reg.RegQueryValueEx(key, QStringLiteral("Start Page"), &type, nullptr, &size),
             ERROR_SUCCESS);
    QCOMPARE(type, REG_SZ);
    QCOMPARE(qsizetype(size), toGb18030(value).size() + 1);
    // One byte too short, and filled with 'x', which occurs in none of the rows' values, so a
    // partial copy would show.
    QByteArray small(int(size) - 1, 'x');
    DWORD smallSize = size - 1;
    QCOMPARE(reg.RegQueryValueEx(key, QStringLiteral("Start Page"), nullptr,
                                 reinterpret_cast<uchar *>(small.data()), &smallSize),
             ERROR_MORE_DATA);
    // The failed call still reports the full size, so a caller can allocate that much and ask
    // again.
    QCOMPARE(smallSize, size);
    QCOMPARE(small, QByteArray(int(size) - 1, 'x')); // left alone
    QCOMPARE(reg.RegCloseKey(key), ERROR_SUCCESS);
}

void TestRegistryReader::utf16FileWithByteOrderMark()
{
    // As the registry editor exports: UTF-16LE with a byte order mark and CR LF.
    const QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet "
                                        "Explorer\\Main]\r\n\"Start Page\"=\"http://栎舟/\"\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    TempRegistry registry;
    Registry &reg = registry.registry();
    QVERIFY(registry.setContent(HKEY_CURRENT_USER, bytes));
    QCOMPARE(ReadRegistryString(reg, HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page")),
             QStringLiteral("http://栎舟/"));
}

void TestRegistryReader::machineRoot()
{
    TempRegistry registry;
    Registry &reg = registry.registry();
    QVERIFY(registry.setContent(
        HKEY_LOCAL_MACHINE,
        kHeader
            + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\Main]\n"
              "\"Start Page\"=\"http://machine/\"\n"));
    // Both roots hold the same key and value name with different data, so a mix-up of the two
    // files would show.
    QVERIFY(registry.setContent(HKEY_CURRENT_USER, mainStore("\"Start Page\"=\"http://user/\"")));
    QCOMPARE(ReadRegistryString(reg, HKEY_LOCAL_MACHINE, kMainPath, QStringLiteral("Start Page")),
             QStringLiteral("http://machine/"));
    QCOMPARE(ReadRegistryString(reg, HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page")),
             QStringLiteral("http://user/"));

    // A section naming another root is not this root's: the file is malformed.
    QVERIFY(registry.setContent(HKEY_LOCAL_MACHINE, mainStore("\"Start Page\"=\"x\"")));
    QCOMPARE(ReadRegistryString(reg, HKEY_LOCAL_MACHINE, kMainPath, QStringLiteral("Start Page")),
             QString());
}

void TestRegistryReader::readOnlyStoreRefusesTheReadersRights()
{
    TempRegistry registry;
    Registry &reg = registry.registry();
    QVERIFY(registry.setContent(HKEY_CURRENT_USER, mainStore("\"Start Page\"=\"x\"")));
    registry.setWritable(false);
    // The file can be read, but the reader opens the key with RegistryReaderRights, which include
    // write rights, so its open is refused.
    QCOMPARE(ReadRegistryString(reg, HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page")),
             QString());

    // Only the write rights are refused: a read-only open still works.
    HKEY key = 0;
    QCOMPARE(reg.RegOpenKeyEx(HKEY_CURRENT_USER, kMainPath, KEY_READ, &key), ERROR_SUCCESS);
    reg.RegCloseKey(key);
    QCOMPARE(reg.RegOpenKeyEx(HKEY_CURRENT_USER, kMainPath, RegistryReaderRights, &key),
             ERROR_ACCESS_DENIED);
    // key still held the closed handle from the open before; a failed open sets it to zero.
    QCOMPARE(key, HKEY(0));
}

void TestRegistryReader::readOnlyStoreByFilePermissions()
{
    if (::geteuid() == 0)
        QSKIP("running as root: file permissions do not stop a write");
    TempRegistry registry;
    Registry &reg = registry.registry();
    QVERIFY(registry.setContent(HKEY_CURRENT_USER, mainStore("\"Start Page\"=\"x\"")));
    const QString path = registry.path(HKEY_CURRENT_USER);
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    QCOMPARE(ReadRegistryString(reg, HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page")),
             QString());
    // The same Registry object reads the value once the permission is back, so the refusal came
    // from the file's state at the time of the call.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(ReadRegistryString(reg, HKEY_CURRENT_USER, kMainPath, QStringLiteral("Start Page")),
             QStringLiteral("x"));
}

void TestRegistryReader::invalidRoots()
{
    TempRegistry registry;
    Registry &reg = registry.registry();
    QVERIFY(registry.setContent(HKEY_CURRENT_USER, mainStore("\"Start Page\"=\"x\"")));
    // The value exists under HKEY_CURRENT_USER alone, so falling back to that root for an
    // unsupported or unknown one would return "x".
    QCOMPARE(ReadRegistryString(reg, HKEY_CLASSES_ROOT, kMainPath, QStringLiteral("Start Page")),
             QString());
    QCOMPARE(ReadRegistryString(reg, 0, kMainPath, QStringLiteral("Start Page")), QString());
    QCOMPARE(ReadRegistryString(reg, 0x1234, kMainPath, QStringLiteral("Start Page")), QString());
}

QTEST_GUILESS_MAIN(TestRegistryReader)
#include "tst_registryreader.moc"
