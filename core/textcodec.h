#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// Text files are GB18030 (a superset of GBK, byte-identical for every GBK character),
// decoded and encoded through glibc iconv. Books may also be Big5 (Traditional Chinese:
// Big5-HKSCS, with the code page 950 forms that HKSCS lacks), UTF-8 or UTF-16: a byte-order
// mark selects UTF-8 or UTF-16 at once; otherwise the most plausible Chinese reading of the
// book's head among GB18030, Big5 and (when the whole book is valid UTF-8) UTF-8 is taken.
// Invalid byte sequences always become U+FFFD. Files the program writes are GB18030.

namespace Qel3 {

enum class TextEncoding { Gb18030, Utf8, Utf16Le, Utf16Be, Big5 };

// "GB18030", "UTF-8", "UTF-16LE", "UTF-16BE" or "BIG5-HKSCS".
QString encodingName(TextEncoding encoding);

// Encodes text as GB18030; every Unicode character has a GB18030 form, so nothing is lost.
// A lone surrogate (not a character) is written as U+FFFD.
QByteArray toGb18030(QStringView text);

// Decodes GB18030 bytes; invalid sequences become U+FFFD.
QString fromGb18030(QByteArrayView bytes);

// Decodes bytes in the given encoding (no byte-order mark expected); invalid sequences
// become U+FFFD.
QString decodeText(QByteArrayView bytes, TextEncoding encoding);

// The encoding named by a byte-order mark at the start of head, and the mark's length.
struct ByteOrderMark
{
    TextEncoding encoding;
    int length;
};
std::optional<ByteOrderMark> byteOrderMark(QByteArrayView head);

// UTF-16 without a byte-order mark, told by its zero bytes: the high byte of every ASCII
// character (line ends, spaces, digits, Latin letters) is zero, on the odd bytes of
// UTF-16LE and the even bytes of UTF-16BE, and a Chinese text in GB18030, Big5 or UTF-8
// has no zero byte at all. A few zero bytes on one side and (nearly) none on the other,
// with the units read that way well-formed (surrogates paired) and free of control
// characters but tab, line feed and carriage return.
std::optional<TextEncoding> utf16WithoutMark(QByteArrayView head);

// The reader's choice of encoding by its name (encodingName(), also "BIG5", "GBK"), or
// none for any other name (empty: the detection).
std::optional<TextEncoding> encodingNamed(QStringView name);

// Checks bytes fed in any number of pieces for well-formed UTF-8 (no overlong forms,
// no surrogates, nothing above U+10FFFF).
class Utf8Validator
{
public:
    // Feeds the next bytes; returns false once the input is known not to be UTF-8.
    bool feed(QByteArrayView bytes);
    // True when everything fed is well-formed UTF-8 and no sequence is left open.
    bool finish() const { return !m_invalid && m_pending == 0; }
    bool invalid() const { return m_invalid; }
    bool sawNonAscii() const { return m_nonAscii; }

private:
    int m_pending = 0;          // continuation bytes still expected
    unsigned char m_low = 0x80; // range of the next continuation byte
    unsigned char m_high = 0xBF;
    bool m_invalid = false;
    bool m_nonAscii = false;
};

// Encodes text in the given encoding; empty when a character has no form in it (Big5).
QByteArray encodeText(QStringView text, TextEncoding encoding);

// How plausible a text is as Chinese, higher the more: every character costs, common
// ideographs (GB2312 level 1 and Big5 level 1, Simplified and Traditional) and Chinese
// punctuation least, less common ones (GB2312 and Big5 level 2) more, rare ideographs and
// letters of other scripts more still, private-use characters, controls and U+FFFD most.
int chinesePlausibility(QStringView text);

// The kinds of character chinesePlausibility() scores, for every BMP character (0 none of
// the below, 1 GB2312 or Big5 level 1, 2 level 2, 3 GB2312 punctuation rows, 4 GB2312
// symbol rows), as the converters' tables give them. The build writes this table into
// the program (qel3-make-character-kinds); characterKindTable() is the one in use.
std::array<quint8, 0x10000> characterKindsFromConverters();
const std::array<quint8, 0x10000> &characterKindTable();

// The reading of a book without a byte-order mark, chosen from its first
// kDetectionHeadBytes (head): GB18030 or Big5, whichever is the more plausible Chinese text
// (GB18030 on a tie). When the whole book is well-formed UTF-8 with non-ASCII bytes
// (validUtf8), UTF-8 is a reading too and wins unless GB18030 or Big5 decode the head
// cleanly and read more plausibly (a short GB18030 text often is valid UTF-8 too). whole
// tells that head is the whole book (else a sequence cut at its end is left out of every
// reading).
constexpr qsizetype kDetectionHeadBytes = 64 * 1024;
TextEncoding chooseEncoding(QByteArrayView head, bool whole, bool validUtf8);

// How a whole text in memory is to be read: the encoding and the length of its mark
// (a byte-order mark, UTF-16 without one, or chooseEncoding()).
ByteOrderMark detectEncoding(QByteArrayView bytes);

// Detects the encoding of bytes (see detectEncoding) and decodes them without the mark.
QString decodeDetected(QByteArrayView bytes, TextEncoding *encoding = nullptr);

// An incremental decoder to UTF-16: bytes may be fed in pieces of any size; a sequence
// cut at the end of a piece is completed from the next one. Invalid sequences become
// U+FFFD (one for each byte skipped, one for each bad UTF-16 unit).
class TextDecoder
{
public:
    explicit TextDecoder(TextEncoding encoding);
    ~TextDecoder();
    TextDecoder(const TextDecoder &) = delete;
    TextDecoder &operator=(const TextDecoder &) = delete;

    // False when the system has no converter for the encoding.
    bool isValid() const;

    // The most UTF-16 units that decoding n bytes can give.
    static qsizetype maxUnits(qsizetype n) { return n + 16; }

    // Decodes n bytes into out (room for maxUnits(n) units) and returns the number of
    // units written. last marks the end of the input: an unfinished sequence then
    // becomes U+FFFD instead of waiting for more bytes.
    qsizetype decode(const char *in, qsizetype n, char16_t *out, bool last);

    // Bytes of a sequence cut at the end of the last piece, kept for the next one.
    int pendingBytes() const { return m_carryLength; }
    // Forgets any cut sequence: the next byte starts a character.
    void reset();

private:
    qsizetype convert(const char *in, qsizetype n, char16_t *out, bool last, qsizetype *consumed);

    qsizetype skipInvalid(const char *in, qsizetype n, char16_t *out, qsizetype *skipped);

    TextEncoding m_encoding;
    void *m_cd;
    void *m_fallback; // Big5: the code page 950 forms that Big5-HKSCS lacks
    int m_unit;       // bytes skipped on an invalid sequence
    char m_carry[8];
    int m_carryLength = 0;
};

// Writes text followed by one CR LF to path as GB18030, atomically (the old file stays
// whole until the new one is complete). A symbolic link at path is replaced, never
// written through. On failure returns false and, when error is given, a Chinese
// description naming the cause and the path.
bool writeTextFile(const QString &path, QStringView text, QString *error = nullptr);

// Writes bytes, already encoded, to path in the same way.
bool writeFileBytes(const QString &path, const QByteArray &data, QString *error = nullptr);

// The same into a new file: path, or the next free "-2", "-3", ... name when anything holds
// path (see createNewFile). *writtenPath receives the name written.
bool writeNewTextFile(const QString &path, QStringView text, QString *writtenPath,
                      QString *error = nullptr);

} // namespace Qel3
