// GB18030, UTF-8 and UTF-16 reading and writing: known bytes, invalid bytes, pieces cut
// anywhere, encoding detection and the atomic text-file writer.

#include "bookfiles.h"

#include <QRandomGenerator>

using namespace Qel3;

namespace {

// Looks at single UTF-16 units, so it notices only U+E000 to U+F8FF. Private use in planes 15 and
// 16 arrives as surrogate pairs and is not seen.
bool hasPrivateUse(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF)
            return true;
    }
    return false;
}

QString replacements(int n)
{
    return QString(n, QChar(0xFFFD));
}

} // namespace

class TestTextCodec : public QObject
{
    Q_OBJECT

private slots:
    void knownGbkBytes();
    void invalidSequences_data();
    void invalidSequences();
    void everyCharacterRoundTrips();
    void loneSurrogatesBecomeReplacement();
    void piecesCutAnywhere_data();
    void piecesCutAnywhere();
    void detection_data();
    void detection();
    void writeTextFile();
    void writeTextFileFailure();
};

void TestTextCodec::knownGbkBytes()
{
    const QByteArray gbk("\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4 abc\xA1\xA1");
    const QString text = QStringLiteral("中文测试 abc　");
    QCOMPARE(fromGb18030(gbk), text);
    QCOMPARE(toGb18030(text), gbk);
    // A two-byte form outside GBK's Chinese rows, and a four-byte form.
    QCOMPARE(fromGb18030(QByteArray("\xA8\xA6")), QStringLiteral("é"));
    // Worked by the standard's linear formula: (0x94-0x90)*12600 + (0x39-0x30)*1260 +
    // (0xFC-0x81)*10 + (0x36-0x30) = 62976 = 0xF600, and adding 0x10000 gives U+1F600.
    QCOMPARE(toGb18030(QStringLiteral("😀")), QByteArray("\x94\x39\xFC\x36"));
    QCOMPARE(fromGb18030(QByteArray("\x94\x39\xFC\x36")), QStringLiteral("😀"));
}

void TestTextCodec::invalidSequences_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // The literal is split because a hex escape takes every hex digit after it: unsplit, the
    // letter b would become part of the number.
    QTest::newRow("0x80 alone") << QByteArray("a\x80" "b") << "a" + replacements(1) + "b";
    QTest::newRow("0xFF alone") << QByteArray("\xFF" "b") << replacements(1) + "b";
    QTest::newRow("lead byte before a space") << QByteArray("\xD6 b") << replacements(1) + " b";
    QTest::newRow("lead byte at the end") << QByteArray("ab\xD6") << "ab" + replacements(1);
    // The cut form does not swallow what follows: 0x81 becomes U+FFFD, 0x30 is read again as the
    // digit 0, and the last 0x81, with nothing after it, becomes a second U+FFFD.
    QTest::newRow("cut four-byte form at the end")
        << QByteArray("a\x81\x30\x81") << "a" + replacements(1) + "0" + replacements(1);
    // GB18030's own user-defined area does map to private use: that is no error.
    QTest::newRow("user-defined area")
        << QByteArray("\xAA\xA1") << QString(QChar(0xE000));
}

void TestTextCodec::invalidSequences()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString decoded = fromGb18030(bytes);
    QCOMPARE(decoded, text);
    // Bad bytes must come out as U+FFFD, not as private-use characters. The user-defined row,
    // whose right answer is U+E000, is exempt.
    if (!text.contains(QChar(0xE000)))
        QVERIFY(!hasPrivateUse(decoded));
}

void TestTextCodec::everyCharacterRoundTrips()
{
    // The private-use points that GB18030-2005 gave to characters Unicode lacked then are
    // written with those bytes, which now stand for the real characters.
    QCOMPARE(toGb18030(QString(QChar(0xE78D))), QByteArray("\xA6\xD9"));
    QCOMPARE(fromGb18030(toGb18030(QString(QChar(0xE78D)))), QString(QChar(0xFE10)));
    QCOMPARE(toGb18030(QString(QChar(0xE864))), QByteArray("\xFE\xA0"));
    // The points listed do not come back as themselves, just as U+E78D came back as U+FE10 above,
    // so the big round trip below leaves them out.
    const auto isLegacyPrivateUse = [](char32_t c) {
        return (c >= 0xE78D && c <= 0xE796)
               || QList<char32_t>{0xE816, 0xE817, 0xE818, 0xE81E, 0xE826, 0xE82B, 0xE82C,
                                  0xE831, 0xE832, 0xE83B, 0xE843, 0xE854, 0xE855, 0xE864}
                      .contains(c);
    };

    QString all;
    // Takes the basic plane point by point from U+0001, then every 37th point from U+10000. As 37
    // and 10 share no factor, the last byte of the four-byte form still goes through all ten of
    // its values.
    for (char32_t c = 1; c <= 0x10FFFF; c += (c < 0x10000 ? 1 : 37)) {
        if ((c >= 0xD800 && c <= 0xDFFF) || isLegacyPrivateUse(c))
            continue;
        const char32_t one[] = {c};
        all += QString::fromUcs4(one, 1);
    }
    const QByteArray encoded = toGb18030(all);
    const QString decoded = fromGb18030(encoded);
    QCOMPARE(decoded.size(), all.size());
    QVERIFY(decoded == all);
}

void TestTextCodec::loneSurrogatesBecomeReplacement()
{
    const QString text = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00);
    QCOMPARE(fromGb18030(toGb18030(text)), "a" + replacements(1) + "b" + replacements(1));
    // The length is given because the literal holds zero bytes, where the plain constructor would
    // stop. The first unit is 0xD800, low byte first, with an "a" after it instead of a low
    // surrogate.
    QByteArray utf16le("\x00\xD8" "a\x00", 4);
    QCOMPARE(decodeText(utf16le, TextEncoding::Utf16Le), replacements(1) + "a");
    // Three bytes are one unit and a half: the odd byte at the end must become a replacement and
    // not be dropped.
    QCOMPARE(decodeText(QByteArray("a\x00\x3D", 3), TextEncoding::Utf16Le), "a" + replacements(1));
}

void TestTextCodec::piecesCutAnywhere_data()
{
    QTest::addColumn<int>("encoding");
    QTest::newRow("GB18030") << int(TextEncoding::Gb18030);
    QTest::newRow("UTF-8") << int(TextEncoding::Utf8);
    QTest::newRow("UTF-16LE") << int(TextEncoding::Utf16Le);
    QTest::newRow("UTF-16BE") << int(TextEncoding::Utf16Be);
}

void TestTextCodec::piecesCutAnywhere()
{
    QFETCH(int, encoding);
    const auto enc = TextEncoding(encoding);
    // The seed is fixed for each encoding, so a failing round comes again on the next run.
    QRandomGenerator random(42 + encoding);
    const QString sample = QStringLiteral("中文😀é a\r\n，𠀀");
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes;
        for (int i = 0; i < 40; ++i) {
            if (random.bounded(6) == 0) {
                bytes.append(char(random.bounded(256)));
                continue;
            }
            // Positions count UTF-16 units, so a piece may cut a surrogate pair: position 1 gives
            // 文 and the first half of 😀. Lone surrogates thus reach the encoders too.
            const QString piece = sample.mid(random.bounded(sample.size() - 1), 2);
            switch (enc) {
            case TextEncoding::Gb18030:
                bytes += toGb18030(piece);
                break;
            case TextEncoding::Utf8:
                bytes += piece.toUtf8();
                break;
            default:
                // Both UTF-16 forms are written unit by unit, lone halves included. A random
                // single byte among them shifts the pairing of the bytes after it.
                for (const QChar c : piece) {
                    const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
                    bytes.append(enc == TextEncoding::Utf16Le ? lo : hi)
                        .append(enc == TextEncoding::Utf16Le ? hi : lo);
                }
            }
        }
        const QString whole = decodeText(bytes, enc);
        TextDecoder decoder(enc);
        QString pieces;
        qsizetype at = 0;
        // For empty input the second condition still lets the loop run once, with n = 0 and last
        // set, so that the decoder gets its closing call. Pieces are at most five bytes, so many
        // cuts fall inside a character.
        while (at < bytes.size() || at == 0) {
            const qsizetype n = std::min<qsizetype>(random.bounded(1, 6), bytes.size() - at);
            QList<char16_t> out(TextDecoder::maxUnits(n));
            // Only the last piece may turn an unfinished sequence into a replacement. Before that
            // the decoder has to keep its bytes for the next call, or pieces would differ from
            // whole.
            const bool last = at + n == bytes.size();
            const qsizetype units = decoder.decode(bytes.constData() + at, n, out.data(), last);
            pieces += QStringView(out.constData(), units);
            at += n;
            if (last)
                break;
        }
        QCOMPARE(pieces, whole);
        QVERIFY(!whole.isEmpty());
    }
}

void TestTextCodec::detection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("text");

    QTest::newRow("GBK") << QByteArray("\xD6\xD0\xCE\xC4") << "GB18030" << QStringLiteral("中文");
    // Plain ASCII reads the same as GB18030 and as UTF-8. It is reported as GB18030, and so is
    // empty input.
    QTest::newRow("ASCII") << QByteArray("abc") << "GB18030" << QStringLiteral("abc");
    QTest::newRow("empty") << QByteArray() << "GB18030" << QString();
    QTest::newRow("UTF-8") << QByteArray("a\xE4\xB8\xAD") << "UTF-8" << QStringLiteral("a中");
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF" "abc") << "UTF-8" << QStringLiteral("abc");
    QTest::newRow("UTF-8 mark, bad bytes after")
        << QByteArray("\xEF\xBB\xBF\xFF" "a") << "UTF-8" << replacements(1) + "a";
    QTest::newRow("UTF-16LE mark") << QByteArray("\xFF\xFE\x2D\x4E", 4) << "UTF-16LE" << QStringLiteral("中");
    QTest::newRow("UTF-16BE mark") << QByteArray("\xFE\xFF\x4E\x2D", 4) << "UTF-16BE" << QStringLiteral("中");
    QTest::newRow("overlong UTF-8 is not UTF-8")
        << QByteArray("\xC0\x80") << "GB18030" << QStringLiteral("纮");
    // These bytes would be U+D800 in UTF-8. The expected text comes from fromGb18030 itself, so
    // this row and the two after it check the choice of encoding, not the character table.
    QTest::newRow("encoded surrogate is not UTF-8")
        << QByteArray("\xED\xA0\x80") << "GB18030" << fromGb18030(QByteArray("\xED\xA0\x80"));
    QTest::newRow("above U+10FFFF is not UTF-8") << QByteArray("\xF4\x90\x80\x80") << "GB18030"
                                                 << fromGb18030(QByteArray("\xF4\x90\x80\x80"));
    QTest::newRow("UTF-8 cut at the end is not UTF-8")
        << QByteArray("a\xE4\xB8") << "GB18030" << fromGb18030(QByteArray("a\xE4\xB8"));
}

void TestTextCodec::detection()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, text);

    TextEncoding detected;
    QCOMPARE(decodeDetected(bytes, &detected), text);
    QCOMPARE(encodingName(detected), encoding);

    // The layout reads files the same way, whatever the size of its pieces.
    BookFiles files;
    const QString path = files.write(QStringLiteral("book.txt"), bytes);
    // The longest row has six bytes, so limits of 4 and 5 are short enough to split some rows,
    // even right after a mark, while 1 MiB has room for any of them.
    for (const qsizetype chunk : {qsizetype(4), qsizetype(5), qsizetype(1) << 20}) {
        BookState state;
        LoadOptions options;
        options.chunkBytes = chunk;
        const LoadResult result = LoadBook(state, path, options);
        QVERIFY(result.ok);
        QCOMPARE(result.encoding, encoding);
    }
}

void TestTextCodec::writeTextFile()
{
    BookFiles files;
    const QString path = files.path(QStringLiteral("out.txt"));
    // The longer text goes first, so that remains of it would show after the shorter one. The
    // Qel3:: is needed because the test method of the same name hides the free function.
    QVERIFY(Qel3::writeTextFile(path, QStringLiteral("旧的内容，较长的一段")));
    QString error;
    QVERIFY(Qel3::writeTextFile(path, QStringLiteral("中文😀"), &error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The text passed in has no line end: the writer adds the \r\n itself.
    QCOMPARE(file.readAll(), QByteArray("\xD6\xD0\xCE\xC4\x94\x39\xFC\x36\r\n"));
    QCOMPARE(files.entries(), QStringList{"out.txt"}); // no temporary file left
}

void TestTextCodec::writeTextFileFailure()
{
    BookFiles files;
    // The parent folder does not exist. The writer has to report that with the path in its
    // message, and not create the folder.
    const QString path = files.path(QStringLiteral("missing-folder/out.txt"));
    QString error;
    QVERIFY(!Qel3::writeTextFile(path, QStringLiteral("x"), &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
