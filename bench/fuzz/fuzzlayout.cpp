// libFuzzer target for the text codec and the layout engine. Each input is a book (after
// one leading byte that picks the reading piece size and the page shape); the engine's
// table must equal the plain step-by-step layout's, and the codec must decode the same
// in pieces as whole, and write back what it read.

#include "core/book.h"
#include "core/textcodec.h"
#include "tests/core/literallayout.h"

#include <QList>

#include <memory>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace Qel3;

namespace {

class MemorySource final : public ByteSource
{
public:
    explicit MemorySource(QByteArrayView bytes) : m_bytes(bytes) {}
    qsizetype read(char *buffer, qsizetype max) override
    {
        const qsizetype n = std::min(max, m_bytes.size() - m_at);
        std::memcpy(buffer, m_bytes.data() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    bool rewind() override
    {
        m_at = 0;
        return true;
    }
    qsizetype readAt(qint64 offset, char *buffer, qsizetype max) override
    {
        const qsizetype n = std::clamp<qsizetype>(m_bytes.size() - qsizetype(offset), 0, max);
        std::memcpy(buffer, m_bytes.data() + offset, size_t(n));
        return n;
    }
    QString errorString() const override { return {}; }
    qint64 size() const override { return m_bytes.size(); }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "mismatch: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t shape = data[0];
    const QByteArrayView bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    // Layout against the literal reference.
    BookState state;
    if (shape & 0x80) {
        state.LinesPerPage = 1 + (shape & 0x03);
        state.CharsPerLine = 1 + ((shape >> 2) & 0x07);
    }
    LoadOptions options;
    options.chunkBytes = 4 + ((shape >> 5) & 0x03) * 3;
    if ((shape & 0x60) == 0x60)
        options.chunkBytes = 1 << 16;
    auto source = std::make_shared<MemorySource>(bytes);
    const QString path = QStringLiteral("fuzz.txt");
    const LoadResult result = LoadBookFrom(state, source, path, options);
    const Testing::LiteralBook expected = Testing::literalLayout(bytes, path, state.LinesPerPage,
                                                                 state.CharsPerLine);
    check(result.ok, "layout failed");
    check(result.encoding == expected.encoding, "encoding");
    check(state.PageCount == expected.pageCount, "page count");
    // Pages made on demand, in an order that defeats the cache now and then.
    check(state.BookPages.size() == expected.pages.size(), "page table size");
    for (qsizetype i = state.BookPages.size() - 1; i >= 0; i -= 1 + (shape & 1))
        check(state.BookPages.at(i) == expected.pages.at(i), "page made on demand");
    check(state.BookPages.toList() == expected.pages, "pages");

    // Decoding in pieces against decoding whole.
    const TextEncoding encodings[] = {TextEncoding::Gb18030, TextEncoding::Utf8,
                                      TextEncoding::Utf16Le, TextEncoding::Utf16Be};
    const TextEncoding encoding = encodings[shape & 0x03];
    const QString whole = decodeText(bytes, encoding);
    TextDecoder decoder(encoding);
    QString pieces;
    const qsizetype step = 1 + ((shape >> 2) & 0x07);
    for (qsizetype at = 0;; at += step) {
        const qsizetype n = std::clamp<qsizetype>(bytes.size() - at, 0, step);
        QList<char16_t> out(TextDecoder::maxUnits(n));
        const bool last = at + n >= bytes.size();
        pieces += QStringView(out.constData(),
                              decoder.decode(bytes.data() + at, n, out.data(), last));
        if (last)
            break;
    }
    check(pieces == whole, "decoding in pieces");

    // What was read writes back and reads again unchanged (the private-use stand-ins of
    // GB18030-2005 excepted: they come back as the characters they stood for).
    const bool privateUse = std::any_of(whole.begin(), whole.end(), [](QChar c) {
        return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF;
    });
    if (!privateUse)
        check(fromGb18030(toGb18030(whole)) == whole, "GB18030 round trip");
    return 0;
}
