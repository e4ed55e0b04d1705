#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Text files are GB18030 (a superset of GBK, byte-identical for every GBK character),
// decoded and encoded through glibc iconv. Books may also be UTF-8 or UTF-16: a
// byte-order mark selects those at once; a file without a mark that is valid UTF-8 and
// holds non-ASCII bytes is read as UTF-8 unless its GB18030 reading is the more plausible
// Chinese text. Invalid byte sequences always become U+FFFD.

namespace Qel3 {

enum class TextEncoding { Gb18030, Utf8, Utf16Le, Utf16Be };

// "GB18030", "UTF-8", "UTF-16LE" or "UTF-16BE".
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

// How plausible a text is as Chinese, higher the more: every character costs, common
// ideographs (GB2312 level 1) and Chinese punctuation least, rare ideographs and letters of
// other scripts more, private-use characters, controls and U+FFFD most.
int chinesePlausibility(QStringView text);

// Bytes that are well-formed UTF-8 with non-ASCII bytes may still be GB18030 (a short
// GB18030 text often is valid UTF-8 too). The reading is chosen from the first
// kDetectionHeadBytes of the book: GB18030 when that reading decodes cleanly and is the
// more plausible Chinese text, else UTF-8. whole tells that head is the whole book (else
// a sequence cut at its end is left out of both readings).
constexpr qsizetype kDetectionHeadBytes = 64 * 1024;
TextEncoding chooseUtf8OrGb18030(QByteArrayView head, bool whole);

// How a whole text in memory is to be read: the encoding and the length of its mark.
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

    void *m_cd;
    int m_unit; // bytes skipped on an invalid sequence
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
