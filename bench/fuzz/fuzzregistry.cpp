// libFuzzer target for the registry store's parser. Each input is a store file; one that
// parses is written out and parsed again, which must succeed and give the same keys and
// values (names as first written, types, data), and write out the same bytes. An input
// that does not parse must leave the store empty.

#include "platform/regfile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qel3;

namespace {

[[noreturn]] void fail(const char *why, const QByteArray &written)
{
    std::fprintf(stderr, "registry round trip: %s\n--- written ---\n%s\n", why,
                 written.constData());
    std::abort();
}

void checkSame(const RegistryFile &first, const RegistryFile &second, const QByteArray &written)
{
    if (first.keys().size() != second.keys().size())
        fail("key count differs", written);
    for (qsizetype k = 0; k < first.keys().size(); ++k) {
        const RegKey &a = first.keys().at(k);
        const RegKey &b = second.keys().at(k);
        if (a.path != b.path)
            fail("key path differs", written);
        if (second.key(a.path) != &b || !second.keyExists(a.path))
            fail("key not found by its path", written);
        if (a.values.size() != b.values.size())
            fail("value count differs", written);
        for (qsizetype v = 0; v < a.values.size(); ++v) {
            const RegValue &x = a.values.at(v);
            const RegValue &y = b.values.at(v);
            if (x.name != y.name || x.type != y.type || x.data != y.data)
                fail("value differs", written);
            if (second.value(a.path, x.name) != &y)
                fail("value not found by its name", written);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                     qsizetype(size));
    RegistryFile first(QStringLiteral("HKEY_CURRENT_USER"));
    if (!first.parse(bytes)) {
        if (!first.keys().isEmpty())
            fail("a failed parse left keys", QByteArray());
        return 0;
    }
    const QByteArray written = first.serialize();
    RegistryFile second(QStringLiteral("HKEY_CURRENT_USER"));
    QString error;
    if (!second.parse(written, &error))
        fail(qPrintable(QStringLiteral("written file does not parse: ") + error), written);
    if (second.hadComments() || second.hadDuplicates())
        fail("written file has comments or duplicates", written);
    checkSame(first, second, written);
    if (second.serialize() != written)
        fail("second write differs", written);
    return 0;
}
