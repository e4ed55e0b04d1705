// GB18030, Big5, UTF-8 and UTF-16 reading and writing: known bytes, invalid bytes, pieces
// cut anywhere, encoding detection and the atomic text-file writer.

#include "bookfiles.h"
#include "core/textsniff.h"

#include <QRandomGenerator>

using namespace Qel3;

namespace {

// Scans UTF-16 units, so it finds the private-use area of the BMP, U+E000 to U+F8FF. Private-use
// characters of the higher planes are stored as surrogates, which lie below that range, and are
// not reported.
bool hasPrivateUse(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF)
            return true;
    }
    return false;
}

// Builds the expected text for bad input. The count matters in the tables below, because they fix
// how many U+FFFD a broken sequence gives as well as that it gives one.
QString replacements(int n)
{
    return QString(n, QChar(0xFFFD));
}

// The bytes are detected as encoding and read as text, and a book file of them is laid
// out as that encoding when read in pieces of each of the given sizes.
void checkDetected(const QByteArray &bytes, const QString &text, const QString &encoding,
                   std::initializer_list<qsizetype> chunkSizes)
{
    // QCOMPARE and QVERIFY return from the function they stand in, so a failure here leaves this
    // helper and not the test that called it. The tests call the helper as their last statement,
    // so nothing runs on after a failure.
    TextEncoding detected;
    QCOMPARE(decodeDetected(bytes, &detected), text);
    QCOMPARE(encodingName(detected), encoding);

    BookFiles files;
    const QString path = files.write(QStringLiteral("book.txt"), bytes);
    // One file is read again for each size, with a new BookState so that no result carries over
    // from the read before. The loop compares the encoding; the decoded text is compared above, on
    // the bytes as a whole.
    for (const qsizetype chunk : chunkSizes) {
        BookState state;
        LoadOptions options;
        options.chunkBytes = chunk;
        const LoadResult result = LoadBook(state, path, options);
        QVERIFY(result.ok);
        QCOMPARE(result.encoding, encoding);
    }
}

} // namespace

// Qt Test runs the private slots one by one, and before a slot it runs the one of the same name
// ending in _data, whose rows the slot then reads with QFETCH. The class has no fields, so each
// test builds its own input and none depends on the order. The tables pair raw bytes with expected
// text, or a text with the encoding to write it in; the tests that detect an encoding from a table
// pass their bytes through checkDetected. A slot that shares its name with a library function
// hides it, hence the Qel3:: prefix on some calls.
class TestTextCodec : public QObject
{
    Q_OBJECT

private slots:
    void knownGbkBytes();
    void knownBig5Bytes();
    void invalidSequences_data();
    void invalidSequences();
    void invalidBig5Sequences_data();
    void invalidBig5Sequences();
    void everyCharacterRoundTrips();
    void loneSurrogatesBecomeReplacement();
    void piecesCutAnywhere_data();
    void piecesCutAnywhere();
    void detection_data();
    void detection();
    void utf16WithoutMark_data();
    void utf16WithoutMark();
    void encodingNamed();
    void shortTextsBothWays_data();
    void shortTextsBothWays();
    void commonPairsBothWays();
    void builtInCharacterKindsAreTheConverters();
    void chineseTexts_data();
    void chineseTexts();
    void writeTextFile();
    void writeTextFileFailure();
};

void TestTextCodec::knownGbkBytes()
{
    // Each Chinese character takes two bytes and the ASCII part one byte per letter; the closing
    // A1 A1 is the ideographic space U+3000. Both directions are compared, so a fault in one
    // cannot be hidden by the other.
    const QByteArray gbk("\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4 abc\xA1\xA1");
    const QString text = QStringLiteral("中文测试 abc　");
    QCOMPARE(fromGb18030(gbk), text);
    QCOMPARE(toGb18030(text), gbk);
    // A two-byte form outside GBK's Chinese rows, and a four-byte form.
    QCOMPARE(fromGb18030(QByteArray("\xA8\xA6")), QStringLiteral("é"));
    // The four bytes follow from the code point: U+1F600 is 62976 above U+10000, and 62976 = 4 ×
    // 12600 + 9 × 1260 + 123 × 10 + 6. Added to the start values 90 30 81 30, this gives 94 39 FC
    // 36.
    QCOMPARE(toGb18030(QStringLiteral("😀")), QByteArray("\x94\x39\xFC\x36"));
    QCOMPARE(fromGb18030(QByteArray("\x94\x39\xFC\x36")), QStringLiteral("😀"));
}

void TestTextCodec::knownBig5Bytes()
{
    // The first eight bytes are the four Chinese characters; the GB18030 comparison below takes
    // just those, without the ASCII letters and the ideographic space A1 40.
    const QByteArray big5("\xC1\x63\xC5\xE9\xA4\xA4\xA4\xE5 abc\xA1\x40");
    const QString text = QStringLiteral("繁體中文 abc　");
    QCOMPARE(decodeText(big5, TextEncoding::Big5), text);
    QCOMPARE(encodeText(text, TextEncoding::Big5), big5);
    // The same bytes as GB18030: what a reader without Big5 shows.
    QCOMPARE(fromGb18030(big5.first(8)), QStringLiteral("羉砰いゅ"));
    // Hong Kong characters: beyond the BMP, and one form for two characters.
    QCOMPARE(decodeText(QByteArray("\x87\x45"), TextEncoding::Big5),
             QString::fromUcs4(U"\U00027267"));
    // Two bytes become two code points, Ê and a combining macron. A Big5 decoder therefore cannot
    // assume one character for each byte pair.
    QCOMPARE(decodeText(QByteArray("\x88\x62"), TextEncoding::Big5), QStringLiteral("Ê\u0304"));
    // Code page 950 forms that Big5-HKSCS lacks.
    QCOMPARE(decodeText(QByteArray("\xA1\xFE\xA2\x40\xA3\xE1"), TextEncoding::Big5),
             QStringLiteral("／＼€"));
    // Characters Big5 does not have.
    QCOMPARE(encodeText(u"简", TextEncoding::Big5), QByteArray());
}

void TestTextCodec::invalidSequences_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // The literal is split because b is a hexadecimal digit: written together, \x80b would be read
    // as a single escape. The same holds for the other split literals in these tables.
    QTest::newRow("0x80 alone") << QByteArray("a\x80"
                                              "b")
                                << "a" + replacements(1) + "b";
    QTest::newRow("0xFF alone") << QByteArray("\xFF"
                                              "b")
                                << replacements(1) + "b";
    // D6 starts a two-byte form, but a space cannot be its second byte. D6 alone becomes U+FFFD
    // and the space is read again as itself, so a damaged character does not swallow the ASCII
    // after it.
    QTest::newRow("lead byte before a space") << QByteArray("\xD6 b") << replacements(1) + " b";
    QTest::newRow("lead byte at the end") << QByteArray("ab\xD6") << "ab" + replacements(1);
    // The form would need a fourth byte. The first 81 becomes U+FFFD, 30 is read again as the
    // digit 0, and the last 81 is a lead byte with nothing after it, which gives the second
    // U+FFFD.
    QTest::newRow("cut four-byte form at the end")
        << QByteArray("a\x81\x30\x81") << "a" + replacements(1) + "0" + replacements(1);
    // GB18030's own user-defined area does map to private use: that is no error.
    QTest::newRow("user-defined area") << QByteArray("\xAA\xA1") << QString(QChar(0xE000));
}

void TestTextCodec::invalidSequences()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString decoded = fromGb18030(bytes);
    QCOMPARE(decoded, text);
    // The user-defined row expects U+E000 itself and is exempt. In the other rows no private-use
    // character may stand in for bad bytes.
    if (!text.contains(QChar(0xE000)))
        QVERIFY(!hasPrivateUse(decoded));
}

void TestTextCodec::invalidBig5Sequences_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("0x80 alone") << QByteArray("a\x80"
                                              "b")
                                << "a" + replacements(1) + "b";
    QTest::newRow("0xFF alone") << QByteArray("\xFF"
                                              "b")
                                << replacements(1) + "b";
    // A lead byte and an ASCII byte: the ASCII byte is read again.
    QTest::newRow("lead byte before a space") << QByteArray("\xA4 b") << replacements(1) + " b";
    // Both bytes of the line end must survive the broken lead byte; if the carriage return were
    // taken as its second byte, the line end would change.
    QTest::newRow("lead byte before a line end")
        << QByteArray("\xA4\r\n") << replacements(1) + "\r\n";
    // A lead byte and a non-ASCII byte that make no character: one U+FFFD for both.
    QTest::newRow("bad trail byte") << QByteArray("\xA4\x80\xA4\x40") << replacements(1) + "一";
    QTest::newRow("lead byte at the end") << QByteArray("ab\xA4") << "ab" + replacements(1);
}

void TestTextCodec::invalidBig5Sequences()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // Compares the whole string, so both the number of U+FFFD and the point where normal reading
    // resumes are checked. After A4 80, for example, A4 40 must still read as 一.
    QCOMPARE(decodeText(bytes, TextEncoding::Big5), text);
}

void TestTextCodec::everyCharacterRoundTrips()
{
    // The private-use points that GB18030-2005 gave to characters Unicode lacked then are
    // written with those bytes, which now stand for the real characters.
    QCOMPARE(toGb18030(QString(QChar(0xE78D))), QByteArray("\xA6\xD9"));
    QCOMPARE(fromGb18030(toGb18030(QString(QChar(0xE78D)))), QString(QChar(0xFE10)));
    QCOMPARE(toGb18030(QString(QChar(0xE864))), QByteArray("\xFE\xA0"));
    // Names the 24 code points, ten in the range and fourteen in the list, that do not come back
    // as themselves, as the two examples above show. The loop below must leave them out or the
    // final comparison would fail.
    const auto isLegacyPrivateUse = [](char32_t c) {
        return (c >= 0xE78D && c <= 0xE796)
               || QList<char32_t>{0xE816, 0xE817, 0xE818, 0xE81E, 0xE826, 0xE82B, 0xE82C,
                                  0xE831, 0xE832, 0xE83B, 0xE843, 0xE854, 0xE855, 0xE864}
                      .contains(c);
    };

    QString all;
    // Goes through the BMP one code point at a time from U+0001, then takes every 37th code point
    // from U+10000 on, about 28,000 of them. U+0000 is not covered.
    for (char32_t c = 1; c <= 0x10FFFF; c += (c < 0x10000 ? 1 : 37)) {
        // Surrogates are not characters by themselves and come back as U+FFFD, which
        // loneSurrogatesBecomeReplacement checks.
        if ((c >= 0xD800 && c <= 0xDFFF) || isLegacyPrivateUse(c))
            continue;
        const char32_t one[] = {c};
        all += QString::fromUcs4(one, 1);
    }
    // Everything is converted as one string, so one-, two- and four-byte forms also stand next to
    // each other and a wrong length would upset what follows.
    const QByteArray encoded = toGb18030(all);
    const QString decoded = fromGb18030(encoded);
    // The sizes come first because QCOMPARE prints both numbers when they differ. The strings hold
    // over 90,000 characters, and QVERIFY reports a mismatch without printing them.
    QCOMPARE(decoded.size(), all.size());
    QVERIFY(decoded == all);
}

void TestTextCodec::loneSurrogatesBecomeReplacement()
{
    // D800 is followed by b instead of a low surrogate, and DC00 has no high surrogate before it.
    // Each must become one U+FFFD while the letters stay.
    const QString text = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00);
    QCOMPARE(fromGb18030(toGb18030(text)), "a" + replacements(1) + "b" + replacements(1));
    // The length is given because the data holds zero bytes, at which the constructor would
    // otherwise stop. In little-endian order 00 D8 is the unit D800 and 61 00 is the letter a.
    QByteArray utf16le("\x00\xD8"
                       "a\x00",
                       4);
    QCOMPARE(decodeText(utf16le, TextEncoding::Utf16Le), replacements(1) + "a");
    // Three bytes make one whole unit, 61 00, and half of another. The odd byte at the end must
    // give a U+FFFD and not be dropped.
    QCOMPARE(decodeText(QByteArray("a\x00\x3D", 3), TextEncoding::Utf16Le), "a" + replacements(1));
}

void TestTextCodec::piecesCutAnywhere_data()
{
    // The encoding travels as an int, which the test turns back into the enum and also adds to its
    // random seed.
    QTest::addColumn<int>("encoding");
    QTest::newRow("GB18030") << int(TextEncoding::Gb18030);
    QTest::newRow("UTF-8") << int(TextEncoding::Utf8);
    QTest::newRow("UTF-16LE") << int(TextEncoding::Utf16Le);
    QTest::newRow("UTF-16BE") << int(TextEncoding::Utf16Be);
    QTest::newRow("Big5") << int(TextEncoding::Big5);
}

// Builds byte strings of valid text mixed with random bytes, decodes each once as a whole and once
// in small random pieces, and requires the same text. No expected text is written down: the whole
// reading is the reference, so this checks what the decoder carries between calls, not the mapping
// itself.
void TestTextCodec::piecesCutAnywhere()
{
    QFETCH(int, encoding);
    const auto enc = TextEncoding(encoding);
    // The seed is fixed for each encoding, so a failing round comes back on the next run.
    QRandomGenerator random(42 + encoding);
    // Big5 has its own sample because characters it lacks would encode to nothing. Its last two
    // entries are the one form that gives two characters and a character of two UTF-16 units.
    const QString sample = enc == TextEncoding::Big5 ? QStringLiteral("繁體許功 a\r\n，／Ê\u0304")
                                                           + QString::fromUcs4(U"\U00027267")
                                                     : QStringLiteral("中文😀é a\r\n，𠀀");
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes;
        for (int i = 0; i < 40; ++i) {
            // About one step in six adds an arbitrary byte, which often breaks the character
            // before or after it, so broken sequences get cut between pieces too.
            if (random.bounded(6) == 0) {
                bytes.append(char(random.bounded(256)));
                continue;
            }
            // The start is at most size - 2, so two units are always there to take. In the GB18030
            // sample of 12 units it is 0 to 10: start 2 takes the whole emoji, while start 1 takes
            // 文 and the first half of the emoji.
            const QString piece = sample.mid(random.bounded(sample.size() - 1), 2);
            switch (enc) {
            case TextEncoding::Gb18030:
                bytes += toGb18030(piece);
                break;
            case TextEncoding::Utf8:
                bytes += piece.toUtf8();
                break;
            case TextEncoding::Big5:
                bytes += encodeText(piece, enc);
                break;
            default:
                // The units are written byte by byte as they stand, so a lone surrogate from a cut
                // pair gets into the data for the decoder to meet.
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
        // The second condition makes the loop run once even for empty input, so the decoder still
        // gets its closing call.
        while (at < bytes.size() || at == 0) {
            // The upper bound of bounded is exclusive, so a piece has 1 to 5 bytes, or fewer at
            // the end of the data.
            const qsizetype n = std::min<qsizetype>(random.bounded(1, 6), bytes.size() - at);
            // The buffer must also have room for characters begun in earlier pieces. If 87 came
            // before, a piece holding just 45 completes U+27267, which is two units from one byte.
            QList<char16_t> out(TextDecoder::maxUnits(n));
            // Tells the decoder that no more bytes follow. Until then an incomplete character at
            // the end of a piece has to wait for the next one; on the last piece it becomes
            // U+FFFD.
            const bool last = at + n == bytes.size();
            const qsizetype units = decoder.decode(bytes.constData() + at, n, out.data(), last);
            pieces += QStringView(out.constData(), units);
            at += n;
            if (last)
                break;
        }
        QCOMPARE(pieces, whole);
        // Without this, two empty results would count as equal and the round would prove nothing.
        QVERIFY(!whole.isEmpty());
    }
}

void TestTextCodec::detection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("text");

    QTest::newRow("GBK") << QByteArray("\xD6\xD0\xCE\xC4") << "GB18030" << QStringLiteral("中文");
    // ASCII bytes mean the same in GB18030 and UTF-8, so they cannot decide the matter; GB18030 is
    // the answer then, as it is for an empty file.
    QTest::newRow("ASCII") << QByteArray("abc") << "GB18030" << QStringLiteral("abc");
    QTest::newRow("empty") << QByteArray() << "GB18030" << QString();
    QTest::newRow("UTF-8") << QByteArray("a\xE4\xB8\xAD") << "UTF-8" << QStringLiteral("a中");
    // Read as UTF-8, D0 A1 is U+0421 and CB B5 is U+02F5, both well formed. Validity alone is
    // therefore not enough to choose UTF-8, and the likelier Chinese text must win.
    QTest::newRow("GB18030 that is valid UTF-8 too")
        << QByteArray("\xD0\xA1\xCB\xB5") << "GB18030" << QStringLiteral("小说");
    // The same four bytes as in the row above, now after a UTF-8 mark, give the Cyrillic reading.
    // The mark outweighs the likelihood of the text and does not appear in the result.
    QTest::newRow("a mark decides at once")
        << QByteArray("\xEF\xBB\xBF\xD0\xA1\xCB\xB5") << "UTF-8" << QStringLiteral("С˵");
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF"
                                              "abc")
                                << "UTF-8" << QStringLiteral("abc");
    // FF can occur nowhere in UTF-8, yet the mark still holds: the byte becomes U+FFFD and no
    // other encoding is tried.
    QTest::newRow("UTF-8 mark, bad bytes after") << QByteArray("\xEF\xBB\xBF\xFF"
                                                               "a")
                                                 << "UTF-8" << replacements(1) + "a";
    QTest::newRow("UTF-16LE mark")
        << QByteArray("\xFF\xFE\x2D\x4E", 4) << "UTF-16LE" << QStringLiteral("中");
    QTest::newRow("UTF-16BE mark")
        << QByteArray("\xFE\xFF\x4E\x2D", 4) << "UTF-16BE" << QStringLiteral("中");
    // C0 80 would be U+0000 spread over two bytes, a form UTF-8 forbids. As GB18030 the pair is
    // one ordinary character.
    QTest::newRow("overlong UTF-8 is not UTF-8")
        << QByteArray("\xC0\x80") << "GB18030" << QStringLiteral("纮");
    // By the three-byte pattern ED A0 80 would be U+D800. The expected text comes from
    // fromGb18030, so this row tests the choice of encoding and not the characters.
    QTest::newRow("encoded surrogate is not UTF-8")
        << QByteArray("\xED\xA0\x80") << "GB18030" << fromGb18030(QByteArray("\xED\xA0\x80"));
    // By the four-byte pattern these bytes would be U+110000, one past the last code point.
    QTest::newRow("above U+10FFFF is not UTF-8") << QByteArray("\xF4\x90\x80\x80") << "GB18030"
                                                 << fromGb18030(QByteArray("\xF4\x90\x80\x80"));
    // E4 B8 is a correct start that lacks its third byte, so the check has to look at how the data
    // ends and not just at each byte as it comes.
    QTest::newRow("UTF-8 cut at the end is not UTF-8")
        << QByteArray("a\xE4\xB8") << "GB18030" << fromGb18030(QByteArray("a\xE4\xB8"));
    const QString novel = QStringLiteral("第一章 风起\r\n　　他说：“好。”\r\n第二章 云涌\r\n");
    QTest::newRow("UTF-16LE without a mark")
        << encodeText(novel, TextEncoding::Utf16Le) << "UTF-16LE" << novel;
    QTest::newRow("UTF-16BE without a mark")
        << encodeText(novel, TextEncoding::Utf16Be) << "UTF-16BE" << novel;
    QTest::newRow("UTF-16LE of ASCII without a mark")
        << encodeText(u"Chapter 1\n", TextEncoding::Utf16Le) << "UTF-16LE"
        << QStringLiteral("Chapter 1\n");
}

void TestTextCodec::utf16WithoutMark_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding"); // empty: none

    const QString novel = QStringLiteral("第一章 风起\r\n　　正文，正文。\r\n");
    // clang-format off
    QTest::newRow("little-endian") << encodeText(novel, TextEncoding::Utf16Le) << "UTF-16LE";
    QTest::newRow("big-endian") << encodeText(novel, TextEncoding::Utf16Be) << "UTF-16BE";
    QTest::newRow("with a character beyond the BMP")
        << encodeText(novel + QStringLiteral("\U00020000\n"), TextEncoding::Utf16Le) << "UTF-16LE";
    // One byte is taken off, which leaves an odd length. The half unit at the end must not rule
    // out UTF-16.
    QTest::newRow("cut in the middle of a unit")
        << encodeText(novel, TextEncoding::Utf16Le).chopped(1) << "UTF-16LE";
    QTest::newRow("GB18030") << toGb18030(novel) << "";
    QTest::newRow("UTF-8") << novel.toUtf8() << "";
    // The length of 14 includes the zero that ends the literal. Zeros then fall at four even and
    // five odd offsets, so neither byte order has them all in its high bytes.
    QTest::newRow("zeros on both sides") << QByteArray("a\0\0b\0c\0\0d\0\0\0e", 14) << "";
    // U+0001 does not belong in a text, so its presence is enough to refuse UTF-16 although the
    // other units are plain ASCII. The literal is split because c and d are hexadecimal digits.
    QTest::newRow("a control character") << encodeText(u"ab\x01" "cd\r\n", TextEncoding::Utf16Le) << "";
    QTest::newRow("a lone surrogate")
        << encodeText(u"abc", TextEncoding::Utf16Le) + QByteArray("\0\xD8", 2) + encodeText(u"def\r\n", TextEncoding::Utf16Le) << "";
    QTest::newRow("one zero") << QByteArray("ab\0cd", 5) << "";
    // The zeros replace single bytes, so the length stays the same. Offset 4 is even and offset 9
    // odd, which puts one stray zero on each side.
    QTest::newRow("GB18030 with two stray zeros") << toGb18030(novel).replace(4, 1, QByteArray(1, 0)).replace(9, 1, QByteArray(1, 0)) << "";
    QTest::newRow("empty") << QByteArray() << "";
    // clang-format on
}

void TestTextCodec::utf16WithoutMark()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    const std::optional<TextEncoding> found = Qel3::utf16WithoutMark(bytes);
    // No result becomes a null QString, which Qt treats as equal to the empty string in the table.
    QCOMPARE(found ? encodingName(*found) : QString(), encoding);
    // Such a book is text, not a file to refuse.
    if (found)
        QVERIFY(!isPlainlyNotText(bytes));
}

void TestTextCodec::encodingNamed()
{
    // Names and encodings must map back to each other for all five, since results such as
    // LoadResult carry the encoding as its name.
    for (const TextEncoding encoding :
         {TextEncoding::Gb18030, TextEncoding::Big5, TextEncoding::Utf8, TextEncoding::Utf16Le,
          TextEncoding::Utf16Be})
        QCOMPARE(Qel3::encodingNamed(encodingName(encoding)), encoding);
    // Other names are accepted on input too: gbk leads to GB18030, and Big5 to the encoding that
    // encodingName calls BIG5-HKSCS. An empty or unknown name gives no value instead of falling
    // back to a default.
    QCOMPARE(Qel3::encodingNamed(u"gbk"), TextEncoding::Gb18030);
    QCOMPARE(Qel3::encodingNamed(u"Big5"), TextEncoding::Big5);
    QVERIFY(!Qel3::encodingNamed(u""));
    QVERIFY(!Qel3::encodingNamed(u"EBCDIC"));
}

// Small pieces split characters and marks. The seven bytes EF BB BF D0 A1 CB B5, read four at a
// time, are cut after D0, so the layout has to judge more than its first piece. The largest size
// takes each of these files whole.
void TestTextCodec::detection()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, text);

    // The layout reads files the same way, whatever the size of its pieces.
    checkDetected(bytes, text, encoding, {qsizetype(4), qsizetype(5), qsizetype(1) << 20});
}

// Short Chinese texts written as GB18030 are often valid UTF-8 as well; written either
// way they must read back as written. Rows: the text alone, with ASCII, with a line end.
void TestTextCodec::shortTextsBothWays_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoding");

    const QString texts[] = {
        QStringLiteral("小说"),         QStringLiteral("中文"),     QStringLiteral("第一章"),
        QStringLiteral("你好"),         QStringLiteral("电子书"),   QStringLiteral("阅读器"),
        QStringLiteral("下载"),         QStringLiteral("我们"),     QStringLiteral("天地玄黄"),
        QStringLiteral("他说：“好。”"), QStringLiteral("　　正文"), QStringLiteral("书名《小说》"),
        QStringLiteral("说"),           QStringLiteral("小"),       QStringLiteral("时间"),
    };
    // The ASCII around the text also shifts where pieces end. With a in front, the GB18030 bytes
    // 61 D0 A1 CB B5 read four at a time are cut inside the second character. Fifteen texts, seven
    // decorations and two encodings make 210 rows.
    const QString decorations[][2] = {
        {QString(), QString()},
        {QStringLiteral("abc "), QString()},
        {QString(), QStringLiteral(" 123")},
        {QStringLiteral("Chapter 1 "), QStringLiteral("!")},
        {QString(), QStringLiteral("\r\n")},
        {QString(), QStringLiteral("\n")},
        {QStringLiteral("a"), QStringLiteral("\r\n")},
    };
    for (const QString &core : texts) {
        for (const auto &decoration : decorations) {
            const QString text = decoration[0] + core + decoration[1];
            QString name = text;
            // Line ends are spelled out in a copy used for the row name, so a name stays on one
            // line; the text under test keeps the real ones.
            name.replace(QLatin1Char('\r'), QLatin1String("\\r"))
                .replace(QLatin1Char('\n'), QLatin1String("\\n"));
            QTest::addRow("GB18030 %s", qPrintable(name)) << text << "GB18030";
            QTest::addRow("UTF-8 %s", qPrintable(name)) << text << "UTF-8";
        }
    }
}

void TestTextCodec::shortTextsBothWays()
{
    QFETCH(QString, text);
    QFETCH(QString, encoding);
    const QByteArray bytes = encoding == QLatin1String("UTF-8") ? text.toUtf8() : toGb18030(text);

    // A book file reads the same, in small pieces or whole.
    checkDetected(bytes, text, encoding, {qsizetype(4), qsizetype(1) << 20});
}

// Every pair of 140 common characters, written both ways, reads back as written. Some
// hundreds of the GB18030 forms are valid UTF-8 too: those are the ones that matter.
void TestTextCodec::commonPairsBothWays()
{
    const QString common = QStringLiteral(
        "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学"
        "对可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头"
        "面"
        "公同三已老从动两长知民样现分将外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向"
        "情部正名定");
    // Guards the literal above against a lost or doubled character. 140 characters give 19,600
    // pairs, each tried in both encodings.
    QCOMPARE(common.size(), 140);
    int validBothWays = 0;
    for (const QChar first : common) {
        for (const QChar second : common) {
            const QString pair = QString(first) + second;
            const QByteArray gb = toGb18030(pair);
            // A new validator for each pair, because it keeps its state between feeds. finish is
            // needed for the verdict, since a sequence left incomplete shows up only at the end.
            Utf8Validator validator;
            validator.feed(gb);
            if (validator.finish())
                ++validBothWays;
            TextEncoding detected;
            // Both the text and the encoding have to be right. QFAIL stops at the first bad pair
            // and names it.
            if (decodeDetected(gb, &detected) != pair || detected != TextEncoding::Gb18030)
                QFAIL(qPrintable(
                    QStringLiteral("GB18030 %1 read as %2").arg(pair, encodingName(detected))));
            if (decodeDetected(pair.toUtf8(), &detected) != pair || detected != TextEncoding::Utf8)
                QFAIL(qPrintable(
                    QStringLiteral("UTF-8 %1 read as %2").arg(pair, encodingName(detected))));
        }
    }
    // Checks the test itself: if few of the GB18030 forms were also valid UTF-8, the loop would
    // pass without trying the ambiguous cases it is there for.
    QVERIFY2(validBothWays > 100, qPrintable(QString::number(validBothWays)));
}

// Traditional Chinese in Big5, GB18030 and UTF-8, Simplified in GBK and UTF-8: one line
// and a few paragraphs, alone and among ASCII, each reads as written.
// The table the build wrote into the program is the one this machine's converters give,
// and it knows the characters detection leans on.
void TestTextCodec::builtInCharacterKindsAreTheConverters()
{
    const std::array<quint8, 0x10000> &builtIn = characterKindTable();
    const std::array<quint8, 0x10000> fromConverters = characterKindsFromConverters();
    // Compares all 65,536 UTF-16 units and stops at the first difference, naming the unit in
    // hexadecimal with both values.
    for (size_t unit = 0; unit < builtIn.size(); ++unit) {
        if (builtIn[unit] != fromConverters[unit])
            QFAIL(qPrintable(QStringLiteral("U+%1: built in %2, converters %3")
                                 .arg(unit, 4, 16, QLatin1Char('0'))
                                 .arg(builtIn[unit])
                                 .arg(fromConverters[unit])));
    }
    // Fixed values are needed as well, because two tables that were wrong in the same way, say all
    // zero, would pass the comparison above.
    QCOMPARE(builtIn[u'的'], quint8(1)); // GB2312 level 1
    QCOMPARE(builtIn[u'們'], quint8(1)); // Big5 level 1, not in GB2312
    QCOMPARE(builtIn[u'，'], quint8(3)); // GB2312 punctuation
    QCOMPARE(builtIn[u'A'], quint8(0));
}

void TestTextCodec::chineseTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoding");

    // The last text ends with a Cantonese line whose characters, such as 啲 and 嘢, need the Hong
    // Kong additions to Big5.
    const QString traditional[] = {
        QStringLiteral("繁體中文"),
        QStringLiteral("這是一本繁體中文小說。"),
        QStringLiteral("第一章　風起雲湧"),
        QStringLiteral("「你說什麼？」他問道。"),
        QStringLiteral("臺灣的書店裡有很多舊書。"),
        QStringLiteral("後來他們再也沒有見過面。"),
        QStringLiteral("陳先生說：「我們明天見。」"),
        QStringLiteral(
            "　　那天晚上，他獨自一人走在回家的路上。街燈昏黃，細雨綿綿，遠處傳來幾聲狗吠。"
            "他想起了許多年前的往事，那時候他還是個孩子，跟著父親在鄉下種田。\r\n"
            "　　每年秋天，稻穗金黃，整個村子都瀰漫著豐收的喜悅。「你還記得嗎？」母親問他。"
            "他點點頭，卻說不出話來。\r\n"
            "　　佢話今晚唔嚟食飯，啲嘢都冇買。他把信紙對折兩次，放進上衣口袋。\r\n"),
    };
    const QString simplified[] = {
        QStringLiteral("简体中文"),
        QStringLiteral("这是一本简体中文小说。"),
        QStringLiteral("第一章　风起云涌"),
        QStringLiteral("“你说什么？”他问道。"),
        QStringLiteral("后来他们再也没有见过面。"),
        QStringLiteral("中国"),
        QStringLiteral(
            "　　那天晚上，他独自一人走在回家的路上。街灯昏黄，细雨绵绵，远处传来几声狗吠。"
            "他想起了许多年前的往事，那时候他还是个孩子，跟着父亲在乡下种田。\r\n"
            "　　每年秋天，稻穗金黄，整个村子都弥漫着丰收的喜悦。“你还记得吗？”母亲问他。"
            "他点点头，却说不出话来。\r\n"),
    };
    const QString decorations[][2] = {
        {QString(), QString()},
        {QStringLiteral("Chapter 12 "), QStringLiteral(" (2024)\r\n")},
        {QStringLiteral("abc "), QStringLiteral("\n")},
    };
    // Adds one row per decoration. The row name is cut to 14 units and its line ends are spelled
    // out; left makes a copy, so the text in the row stays whole.
    const auto add = [&](const QString &kind, const QString &core, const QString &encoding) {
        for (const auto &decoration : decorations) {
            const QString text = decoration[0] + core + decoration[1];
            QTest::addRow("%s %s %s", qPrintable(kind), qPrintable(encoding),
                          qPrintable(text.left(14)
                                         .replace(QLatin1Char('\r'), QLatin1String("\\r"))
                                         .replace(QLatin1Char('\n'), QLatin1String("\\n"))))
                << text << encoding;
        }
    };
    for (const QString &text : traditional) {
        for (const char *encoding : {"BIG5-HKSCS", "GB18030", "UTF-8"})
            add(QStringLiteral("traditional"), text, QLatin1String(encoding));
    }
    // Simplified texts are not tried in Big5, which lacks characters such as 简. With eight
    // traditional texts in three encodings and seven simplified ones in two, each with three
    // decorations, there are 114 rows.
    for (const QString &text : simplified) {
        for (const char *encoding : {"GB18030", "UTF-8"})
            add(QStringLiteral("simplified"), text, QLatin1String(encoding));
    }
}

void TestTextCodec::chineseTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, encoding);
    // Any name other than the first two means Big5. The strings in the table must be spelled as
    // encodingName spells them, because checkDetected compares against the same string.
    const TextEncoding as = encoding == QLatin1String("UTF-8")     ? TextEncoding::Utf8
                            : encoding == QLatin1String("GB18030") ? TextEncoding::Gb18030
                                                                   : TextEncoding::Big5;
    const QByteArray bytes = encodeText(text, as);
    // encodeText gives no bytes for a text the encoding cannot hold. Stopping here shows that a
    // row is unsuitable, instead of testing detection on an empty file.
    QVERIFY(!bytes.isEmpty());
    checkDetected(bytes, text, encoding, {qsizetype(4), qsizetype(1) << 20});
}

void TestTextCodec::writeTextFile()
{
    BookFiles files;
    const QString path = files.path(QStringLiteral("out.txt"));
    // The first text is longer than the second, so any old bytes left behind by the second write
    // would show up when the file is read back.
    QVERIFY(Qel3::writeTextFile(path, QStringLiteral("旧的内容，较长的一段")));
    QString error;
    QVERIFY(Qel3::writeTextFile(path, QStringLiteral("中文😀"), &error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is GB18030 without a mark, and it ends in a carriage return and line feed although
    // the text passed in has no line end.
    QCOMPARE(file.readAll(), QByteArray("\xD6\xD0\xCE\xC4\x94\x39\xFC\x36\r\n"));
    QCOMPARE(files.entries(), QStringList{"out.txt"}); // no temporary file left
}

void TestTextCodec::writeTextFileFailure()
{
    BookFiles files;
    // The folder does not exist and the writer must not create it. It has to return false, name
    // the path in the error and leave no file there.
    const QString path = files.path(QStringLiteral("missing-folder/out.txt"));
    QString error;
    QVERIFY(!Qel3::writeTextFile(path, QStringLiteral("x"), &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY(!QFile::exists(path));
}

// Supplies a main without a GUI, which these tests do not need. The include after it is required
// because a class with Q_OBJECT is declared in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
