#include "programdriver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

namespace Qel3Test {

ToolResult runTool(const QString &program, const QStringList &arguments, int timeoutMs,
                   const QString &workingDirectory)
{
    ToolResult result;
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) {
        result.err = process.errorString();
        return result;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        result.err = QStringLiteral("timed out");
        return result;
    }
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs, int intervalMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        // Lets started processes report that they ended.
        QCoreApplication::processEvents(QEventLoop::AllEvents, intervalMs);
        QThread::msleep(intervalMs);
    }
}

QProcessEnvironment isolatedEnvironment(const QString &root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString outerRuntime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString outerHome = env.value(QStringLiteral("HOME"), QDir::homePath());

    const QStringList folders = {QStringLiteral("home"),    QStringLiteral("config"),
                                 QStringLiteral("etc-xdg"), QStringLiteral("data"),
                                 QStringLiteral("cache"),   QStringLiteral("runtime"),
                                 QStringLiteral("work")};
    for (const QString &folder : folders)
        QDir().mkpath(root + QLatin1Char('/') + folder);
    QFile::setPermissions(root + QLatin1String("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    env.insert(QStringLiteral("HOME"), root + QLatin1String("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QLatin1String("/config"));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), root + QLatin1String("/etc-xdg"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QLatin1String("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QLatin1String("/cache"));
    // Its own runtime folder: the one-reader socket of a reader started elsewhere on this
    // machine cannot answer for it.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QLatin1String("/runtime"));
    const QString pulse = outerRuntime + QLatin1String("/pulse/native");
    if (!outerRuntime.isEmpty() && QFileInfo::exists(pulse)
        && !env.contains(QStringLiteral("PULSE_SERVER")))
        env.insert(QStringLiteral("PULSE_SERVER"), QLatin1String("unix:") + pulse);
    const QString cookie = outerHome + QLatin1String("/.config/pulse/cookie");
    if (QFileInfo::exists(cookie) && !env.contains(QStringLiteral("PULSE_COOKIE")))
        env.insert(QStringLiteral("PULSE_COOKIE"), cookie);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("SESSION_MANAGER"));
    return env;
}

static QStringList ids(const ToolResult &result)
{
    // xdotool search exits 1 when nothing matches.
    return result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList visibleWindowsOfProcess(qint64 pid)
{
    return ids(runTool(QStringLiteral("xdotool"),
                       {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--pid"), QString::number(pid)}));
}

QStringList windowsNamed(const QString &exactName, qint64 pid, bool onlyVisible)
{
    QStringList arguments = {QStringLiteral("search"), QStringLiteral("--all")};
    if (onlyVisible)
        arguments << QStringLiteral("--onlyvisible");
    if (pid > 0)
        arguments << QStringLiteral("--pid") << QString::number(pid);
    arguments << QStringLiteral("--name")
              << QLatin1Char('^') + QRegularExpression::escape(exactName) + QLatin1Char('$');
    return ids(runTool(QStringLiteral("xdotool"), arguments));
}

QString shownWindowNamed(const QString &exactName, qint64 pid)
{
    for (const QString &id : windowsNamed(exactName, pid)) {
        if (windowGeometry(id).width() > 64)
            return id;
    }
    return {};
}

QRect windowGeometry(const QString &id)
{
    // xwininfo gives the window's own size, without any frame a window manager adds.
    const ToolResult result = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    if (!result.ok())
        return {};
    auto number = [&result](const char *label) {
        const QRegularExpression re(QLatin1String(label) + QLatin1String(":\\s+(-?\\d+)"));
        return re.match(result.out).captured(1).toInt();
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                 number("Height"));
}

bool windowIsViewable(const QString &id)
{
    const ToolResult result = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    return result.ok() && result.out.contains(QLatin1String("Map State: IsViewable"));
}

bool windowIsOverrideRedirect(const QString &id)
{
    const ToolResult result = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    return result.ok() && result.out.contains(QLatin1String("Override Redirect State: yes"));
}

QString windowProperty(const QString &id, const QString &property)
{
    const ToolResult result = runTool(QStringLiteral("xprop"),
                                      {QStringLiteral("-id"), id, property});
    if (!result.ok())
        return {};
    const int eq = result.out.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : result.out.mid(eq + 1).trimmed();
}

bool focusWindow(const QString &id)
{
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowraise"), id}, 5000);
    return runTool(QStringLiteral("xdotool"),
                   {QStringLiteral("windowfocus"), QStringLiteral("--sync"), id}, 5000)
        .ok();
}

QImage grabWindow(const QString &id, const QString &savePath)
{
    QProcess process;
    process.start(QStringLiteral("import"),
                  {QStringLiteral("-window"), id, QStringLiteral("png:-")});
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(2000);
        return {};
    }
    // import writes a palette PNG when the window has few colours: one format for all.
    const QImage image = QImage::fromData(process.readAllStandardOutput(), "PNG")
                             .convertToFormat(QImage::Format_RGB32);
    if (!image.isNull() && !savePath.isEmpty())
        image.save(savePath);
    return image;
}

bool hasInk(const QImage &image, const QRect &region)
{
    const QImage part = image.copy(region);
    if (part.isNull())
        return false;
    const QRgb first = part.pixel(0, 0);
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            if (part.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

QString trayWindow()
{
    const QStringList found = ids(runTool(
        QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--class"), QStringLiteral("trayer")}));
    return found.isEmpty() ? QString() : found.first();
}

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace Qel3Test
