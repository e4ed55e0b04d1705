#include "core/pageindex.h"
#include "core/trimspaces.h"
#include "core/twips.h"

#include <QTest>

#include <algorithm>

using namespace Qel3;

namespace {

// Bytes handed out a few at a time, as a pipe or a network file system may, with a read
// error from a given offset on.
class TrickleSource final : public ByteSource
{
public:
    TrickleSource(QByteArray bytes, qsizetype step, qint64 failAt = -1)
        : m_bytes(std::move(bytes))
        , m_step(step)
        , m_failAt(failAt)
    {
    }

    qsizetype read(char *buffer, qsizetype max) override
    {
        const qsizetype n = readAt(m_position, buffer, max);
        if (n > 0)
            m_position += n;
        return n;
    }
    bool rewind() override
    {
        m_position = 0;
        return true;
    }
    qsizetype readAt(qint64 offset, char *buffer, qsizetype max) override
    {
        if (m_failAt >= 0 && offset >= m_failAt)
            return -1;
        const qsizetype n = qBound<qsizetype>(0, std::min(max, m_step), m_bytes.size() - offset);
        std::copy_n(m_bytes.constData() + offset, n, buffer);
        return n;
    }
    QString errorString() const override { return QStringLiteral("read error"); }

private:
    QByteArray m_bytes;
    qsizetype m_step;
    qint64 m_failAt;
    qint64 m_position = 0;
};

} // namespace

// The small helpers of the core that several windows and the book's loading share.
class TestCoreHelpers : public QObject
{
    Q_OBJECT

private slots:
    void twips_data();
    void twips();
    void trimSpacesOnlyTrimsSpaces_data();
    void trimSpacesOnlyTrimsSpaces();
    void fullReadsAt_data();
    void fullReadsAt();
    void fullReadsInOrder();
};

void TestCoreHelpers::twips_data()
{
    QTest::addColumn<float>("twips");
    QTest::addColumn<int>("pixels");
    QTest::newRow("whole pixels") << 4560.0f << 304;
    QTest::newRow("none") << 0.0f << 0;
    QTest::newRow("under half a pixel") << 7.0f << 0;
    QTest::newRow("half a pixel rounds up") << 7.5f << 1;
    QTest::newRow("over half a pixel") << 8.0f << 1;
    QTest::newRow("the browser's toolbar") << 11995.0f << 800;
}

// The nearest pixel: the browser's computed places need it, and the reader's and the
// offer's fixed places are whole pixels under any rounding.
void TestCoreHelpers::twips()
{
    QFETCH(float, twips);
    QFETCH(int, pixels);
    QCOMPARE(twipsToPixels(twips), pixels);
    QCOMPARE(twipsRect(twips, 15, twips, 30), QRect(pixels, 1, pixels, 2));
}

void TestCoreHelpers::trimSpacesOnlyTrimsSpaces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("spaces") << QStringLiteral("  a b  ") << QStringLiteral("a b");
    QTest::newRow("only spaces") << QStringLiteral("   ") << QString();
    QTest::newRow("tabs stay") << QStringLiteral("\ta\t") << QStringLiteral("\ta\t");
    QTest::newRow("ideographic space stays")
        << QStringLiteral("\u3000关键字 ") << QStringLiteral("\u3000关键字");
}

void TestCoreHelpers::trimSpacesOnlyTrimsSpaces()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(trimSpaces(text), expected);
}

void TestCoreHelpers::fullReadsAt_data()
{
    QTest::addColumn<qint64>("failAt");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qsizetype>("expected"); // of 10 asked; -1: the read error
    QTest::newRow("whole") << qint64(-1) << qint64(0) << qsizetype(10);
    QTest::newRow("up to the end") << qint64(-1) << qint64(20) << qsizetype(6);
    QTest::newRow("at the end") << qint64(-1) << qint64(26) << qsizetype(0);
    QTest::newRow("an error after some bytes") << qint64(5) << qint64(0) << qsizetype(-1);
}

// read and readAt may hand out less than asked (3 bytes a call here); the full reads go
// on until they have all or the end comes.
void TestCoreHelpers::fullReadsAt()
{
    QFETCH(qint64, failAt);
    QFETCH(qint64, offset);
    QFETCH(qsizetype, expected);
    const QByteArray bytes("abcdefghijklmnopqrstuvwxyz");
    TrickleSource source(bytes, 3, failAt);
    QByteArray buffer(10, '\0');
    QCOMPARE(source.readFullAt(offset, buffer.data(), buffer.size()), expected);
    if (expected > 0)
        QCOMPARE(buffer.left(expected), bytes.mid(offset, expected));
}

void TestCoreHelpers::fullReadsInOrder()
{
    const QByteArray bytes("abcdefghijklmnopqrstuvwxyz");
    TrickleSource source(bytes, 3);
    QByteArray buffer(10, '\0');
    QByteArray got;
    for (qsizetype expected : {10, 10, 6, 0}) {
        QCOMPARE(source.readFull(buffer.data(), buffer.size()), expected);
        got += buffer.left(expected);
    }
    QCOMPARE(got, bytes);

    TrickleSource failing(bytes, 3, 5);
    QCOMPARE(failing.readFull(buffer.data(), buffer.size()), qsizetype(-1));
}

QTEST_APPLESS_MAIN(TestCoreHelpers)
#include "tst_corehelpers.moc"
