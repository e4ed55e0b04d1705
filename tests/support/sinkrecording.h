#pragma once

// Records the null sink of the headless test runner (scripts/headless.sh) and measures
// what came out.

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace Qel3::Test {

// Records the null sink's monitor (what the test runner's PulseAudio plays) as raw
// 16 kHz mono samples, and measures the recording with sox.
class SinkRecording
{
public:
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        m_raw = m_dir.filePath(QStringLiteral("sink.raw"));
        m_recorder.setStandardOutputFile(m_raw);
        m_recorder.start(QStringLiteral("parec"),
                         {QStringLiteral("--device=null.monitor"), QStringLiteral("--format=s16le"),
                          QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
                          QStringLiteral("--latency-msec=20")});
        if (!m_recorder.waitForStarted(5000))
            return false;
        m_clock.start();
        QTest::qWait(300); // let the recording stream connect
        return m_recorder.state() == QProcess::Running;
    }

    // Seconds since the recording started.
    double elapsed() const { return m_clock.elapsed() / 1000.0; }

    // Ends the recording; the RMS amplitude (0..1) from `fromSeconds` on, or -1 when the
    // recording could not be measured.
    double finish(double fromSeconds = 0)
    {
        stop();
        return rms(fromSeconds);
    }

    void stop()
    {
        if (m_recorder.state() == QProcess::NotRunning)
            return;
        m_recorder.terminate();
        if (!m_recorder.waitForFinished(5000)) {
            m_recorder.kill();
            m_recorder.waitForFinished(2000);
        }
    }

    // After stop(): the RMS amplitude from fromSeconds on, for seconds (all: -1).
    double rms(double fromSeconds, double seconds = -1) const
    {
        QStringList range{QStringLiteral("trim"), QString::number(fromSeconds, 'f', 3)};
        if (seconds > 0)
            range << QString::number(seconds, 'f', 3);
        QProcess sox;
        sox.start(QStringLiteral("sox"),
                  QStringList{QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
                              QStringLiteral("16000"), QStringLiteral("-e"),
                              QStringLiteral("signed"), QStringLiteral("-b"), QStringLiteral("16"),
                              QStringLiteral("-c"), QStringLiteral("1"), m_raw,
                              QStringLiteral("-n")}
                      + range + QStringList{QStringLiteral("stat")});
        if (!sox.waitForFinished(15000))
            return -1;
        const QString stat = QString::fromLocal8Bit(sox.readAllStandardError());
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("RMS\\s+amplitude:\\s+([0-9.eE+-]+)")).match(stat);
        if (!match.hasMatch()) {
            qWarning("sox said: %s", qPrintable(stat));
            return -1;
        }
        qInfo("recorded %.2f s, RMS amplitude from %.2f s on: %s",
              QFileInfo(m_raw).size() / 32000.0, fromSeconds, qPrintable(match.captured(1)));
        return match.captured(1).toDouble();
    }

private:
    QTemporaryDir m_dir;
    QString m_raw;
    QProcess m_recorder;
    QElapsedTimer m_clock;
};

} // namespace Qel3::Test
