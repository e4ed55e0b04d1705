#include "core/textsniff.h"

#include "core/textcodec.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace Qel3 {

namespace {

struct Signature
{
    qsizetype offset;
    QByteArrayView bytes;
};

// Each signature holds bytes no Chinese or Western text starts with: a control byte, a
// byte sequence invalid in GB18030 and UTF-8, or a name no book begins with.
constexpr Signature kSignatures[] = {
    {0, QByteArrayView("PK\x03\x04", 4)}, // zip: .epub, .docx, .odt, .jar
    {0, QByteArrayView("PK\x05\x06", 4)}, // an empty zip
    {0, QByteArrayView("PK\x07\x08", 4)}, // a spanned zip
    {0, QByteArrayView("%PDF-", 5)},
    {0, QByteArrayView("\x89PNG\r\n\x1A\n", 8)},
    {0, QByteArrayView("GIF87a", 6)},
    {0, QByteArrayView("GIF89a", 6)},
    {0, QByteArrayView("\xFF\xD8\xFF", 3)}, // JPEG
    {0, QByteArrayView("II*\x00", 4)},      // TIFF
    {0, QByteArrayView("MM\x00*", 4)},
    {0, QByteArrayView("RIFF", 4)}, // WAV, WebP, AVI
    {0, QByteArrayView("OggS\x00", 5)},
    {0, QByteArrayView("fLaC", 4)},
    {0, QByteArrayView("ID3\x02", 4)}, // MP3 with a tag
    {0, QByteArrayView("ID3\x03", 4)},
    {0, QByteArrayView("ID3\x04", 4)},
    {4, QByteArrayView("ftyp", 4)},             // MP4, M4A, HEIC
    {0, QByteArrayView("\x1A\x45\xDF\xA3", 4)}, // Matroska, WebM
    {0, QByteArrayView("\x1F\x8B", 2)},         // gzip
    {0, QByteArrayView("BZh", 3)},              // bzip2 (with its block signature below)
    {0, QByteArrayView("\xFD"
                       "7zXZ\x00",
                       6)},
    {0, QByteArrayView("\x28\xB5\x2F\xFD", 4)}, // zstd
    {0, QByteArrayView("7z\xBC\xAF\x27\x1C", 6)},
    {0, QByteArrayView("Rar!\x1A\x07", 6)},
    {0, QByteArrayView("\x7F"
                       "ELF",
                       4)},
    {0, QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)}, // .doc, .xls, .msi
    {0, QByteArrayView("SQLite format 3\x00", 16)},
    {0, QByteArrayView("ITSF\x03\x00\x00\x00", 8)}, // .chm
    {0, QByteArrayView("\x89\x9B\x9A\xDE", 4)},     // .umd
    {60, QByteArrayView("BOOKMOBI", 8)},            // .mobi, .azw
    {0, QByteArrayView("AT&TFORM", 8)},             // DjVu
    {0, QByteArrayView("wOFF", 4)},
    {0, QByteArrayView("wOF2", 4)},
};

bool startsWithSignature(QByteArrayView head)
{
    for (const Signature &signature : kSignatures) {
        if (!head.sliced(std::min(head.size(), signature.offset)).startsWith(signature.bytes))
            continue;
        // "BZh" alone could begin a text: bzip2 names its block size and its first block.
        if (signature.bytes.startsWith("BZh"))
            return head.size() >= 10 && head[3] >= '1' && head[3] <= '9'
                   && head.sliced(4).startsWith(QByteArrayView("1AY&SY"));
        return true;
    }
    return false;
}

// Control bytes that plain text holds: tab, line feed, vertical tab, form feed (a page
// break), carriage return, and Ctrl+Z and Esc (the end mark and colour codes of old DOS
// texts).
bool isTextControl(unsigned char byte)
{
    return byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r'
           || byte == 0x1A || byte == 0x1B;
}

} // namespace

bool isPlainlyNotText(QByteArrayView head)
{
    head = head.first(std::min(head.size(), kTextSniffBytes));
    if (startsWithSignature(head))
        return true;
    // UTF-16 is half zero bytes for Latin letters and digits; its mark says what it is.
    if (head.startsWith(QByteArrayView("\xFF\xFE", 2))
        || head.startsWith(QByteArrayView("\xFE\xFF", 2)) || utf16WithoutMark(head))
        return false;
    const qsizetype controls = std::count_if(head.begin(), head.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && !isTextControl(byte);
    });
    return controls > std::max<qsizetype>(8, head.size() / 100);
}

bool fileIsPlainlyNotText(const QString &path)
{
    QFile file(path);
    // Unbuffered: a FIFO or a device is never waited on (the layout refuses those).
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    return isPlainlyNotText(file.read(kTextSniffBytes));
}

QString notTextMessage(const QString &path)
{
    return QStringLiteral("不是文本文件，无法打开：%1").arg(QFileInfo(path).fileName());
}

} // namespace Qel3
