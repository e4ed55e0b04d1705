#include "programdriver.h"

#include "core/config.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qel3Test;

// The installed program: `cmake --install` into a scratch root and the Debian package
// unpacked into another. Each tree holds the binary, the delivered files in the data
// folder, the menu entry, the metainfo and the icons, and the binary started from there
// finds help.txt in its data folder.
class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installedTree_data();
    void installedTree();
    void installedProgramStarts_data();
    void installedProgramStarts();
    void packageDependsOnWhatTheProgramLinks();
    void packageIsLintianClean();
    void publisherAddressAsTheProgramHasIt();
    void fileManagerOpensABook();

private:
    QString installTree(const QString &how);
    static QMap<QString, QString> desktopEntry(const QString &path);

    QTemporaryDir m_root;
    QString m_deb;
};

static const QString kAppId = QStringLiteral("com.qel3.reader");
static const QString kTitle = QStringLiteral("栎舟电子书下载阅读器");

void TestInstall::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(QFileInfo(QStringLiteral(QEL3_BUILD_DIR "/bin/qel3reader")).isExecutable());
    QVERIFY(QFileInfo(QStringLiteral(QEL3_BUILD_DIR "/bin/qel3-fetchbook")).isExecutable());

    // The package, made once from the build folder into a folder of the test's own.
    const QString out = m_root.filePath(QStringLiteral("package"));
    QVERIFY(QDir().mkpath(out));
    const ToolResult cpack = runTool(
        QStringLiteral(QEL3_CPACK_COMMAND),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
         QStringLiteral(QEL3_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), out},
        150000);
    QVERIFY2(cpack.ok(), qPrintable(cpack.out + cpack.err));
    const QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    m_deb = out + QLatin1Char('/') + debs.first();
}

QString TestInstall::installTree(const QString &how)
{
    const QString root = m_root.filePath(QStringLiteral("root-") + how);
    if (QFileInfo::exists(root + QLatin1String("/usr/bin/qel3reader")))
        return root;
    QDir().mkpath(root);
    ToolResult result;
    if (how.startsWith(QLatin1String("install"))) {
        result = runTool(QStringLiteral(QEL3_CMAKE_COMMAND),
                         {QStringLiteral("--install"), QStringLiteral(QEL3_BUILD_DIR),
                          QStringLiteral("--prefix"), root + QLatin1String("/usr")},
                         60000);
    } else {
        result = runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, root}, 60000);
    }
    if (!result.ok()) {
        qWarning("%s", qPrintable(result.out + result.err));
        return {};
    }
    return root;
}

QMap<QString, QString> TestInstall::desktopEntry(const QString &path)
{
    QMap<QString, QString> entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && !line.startsWith(QLatin1Char('#')))
            entry.insert(line.left(eq), line.mid(eq + 1));
    }
    return entry;
}

void TestInstall::installedTree_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cmake --install") << QStringLiteral("install");
    QTest::newRow("Debian package") << QStringLiteral("deb");
}

void TestInstall::installedTree()
{
    QFETCH(QString, how);
    const QString root = installTree(how);
    QVERIFY(!root.isEmpty());
    const QString usr = root + QLatin1String("/usr");

    QVERIFY(QFileInfo(usr + QLatin1String("/bin/qel3reader")).isExecutable());
    for (const char *name : {"help.txt", "readme.txt", "page.wav"}) {
        const QString delivered = usr + QLatin1String("/share/qel3reader/") + QLatin1String(name);
        QVERIFY2(QFileInfo(delivered).isFile(), qPrintable(delivered));
        QCOMPARE(QFileInfo(delivered).size(),
                 QFileInfo(QStringLiteral(QEL3_BUILD_DIR "/bin/") + QLatin1String(name)).size());
    }
    // Nothing but the program's own files: no tests, of tools only the whole-book
    // download, and of libraries only the browser's and the sound and speech library,
    // where the program looks for them.
    QStringList binaries = QDir(usr + QLatin1String("/bin")).entryList(QDir::Files);
    QCOMPARE(binaries,
             (QStringList{QStringLiteral("qel3-fetchbook"), QStringLiteral("qel3reader")}));
    // The tool runs from there and says how it is used, Qt's words too in Chinese.
    const ToolResult usage = runTool(usr + QLatin1String("/bin/qel3-fetchbook"),
                                     {QStringLiteral("--help")}, 15000, m_root.path());
    QVERIFY2(usage.ok(), qPrintable(usage.out + usage.err));
    QVERIFY2(usage.out.startsWith(QStringLiteral("用法："))
                 && usage.out.contains(QLatin1String("URL"))
                 && usage.out.contains(QStringLiteral("目录页的网址")),
             qPrintable(usage.out));
    QStringList libraries;
    for (QDirIterator it(usr + QLatin1String("/lib"), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        libraries << it.next().mid(usr.size() + 1);
    libraries.sort();
    QCOMPARE(libraries, (QStringList{QStringLiteral(QEL3_BROWSER_LIBRARY),
                                     QStringLiteral(QEL3_MEDIA_LIBRARY)}));

    // The menu entry: the product title, a program and an icon that are installed, the
    // window class the program's windows carry.
    const QString desktopFile = usr + QLatin1String("/share/applications/") + kAppId
                                + QLatin1String(".desktop");
    const QMap<QString, QString> entry = desktopEntry(desktopFile);
    QCOMPARE(entry.value(QStringLiteral("Name")), kTitle);
    QVERIFY(!entry.value(QStringLiteral("GenericName")).isEmpty());
    QVERIFY(!entry.value(QStringLiteral("Name[en]")).isEmpty());
    QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    // The file manager hands the program one file: "Open with" for plain text and EPUB.
    const QStringList exec = entry.value(QStringLiteral("Exec")).split(QLatin1Char(' '));
    QCOMPARE(exec.size(), 2);
    QVERIFY(QFileInfo(usr + QLatin1String("/bin/") + exec.first()).isExecutable());
    QCOMPARE(exec.last(), QStringLiteral("%f"));
    QCOMPARE(entry.value(QStringLiteral("MimeType")),
             QStringLiteral("text/plain;application/epub+zip;"));
    QCOMPARE(entry.value(QStringLiteral("Icon")), kAppId);
    QCOMPARE(entry.value(QStringLiteral("StartupWMClass")), QStringLiteral("qel3reader"));
    if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
        const ToolResult valid = runTool(QStringLiteral("desktop-file-validate"), {desktopFile});
        QVERIFY2(valid.ok() && valid.out.trimmed().isEmpty(), qPrintable(valid.out + valid.err));
    }

    // The icons: the SVG and every PNG size, each image of its size.
    const QString icons = usr + QLatin1String("/share/icons/hicolor/");
    QVERIFY(QFileInfo(icons + QLatin1String("scalable/apps/") + kAppId + QLatin1String(".svg"))
                .isFile());
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString png = icons + QStringLiteral("%1x%1/apps/").arg(size) + kAppId
                            + QLatin1String(".png");
        QImageReader reader(png);
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(reader.size(), QSize(size, size));
    }

    // The metainfo passes AppStream's validator (without fetching the screenshot).
    const QString metainfo = usr + QLatin1String("/share/metainfo/") + kAppId
                             + QLatin1String(".metainfo.xml");
    QVERIFY(QFileInfo(metainfo).isFile());
    {
        QFile file(metainfo);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("<mediatype>text/plain</mediatype>"));
        QVERIFY(text.contains("<mediatype>application/epub+zip</mediatype>"));
    }
    if (QStandardPaths::findExecutable(QStringLiteral("appstreamcli")).isEmpty())
        QSKIP("appstreamcli is not installed");
    const ToolResult valid = runTool(
        QStringLiteral("appstreamcli"),
        {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo}, 60000);
    QVERIFY2(valid.ok(), qPrintable(valid.out + valid.err));
}

void TestInstall::installedProgramStarts_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("withHelp");
    QTest::newRow("cmake --install") << QStringLiteral("install") << true;
    QTest::newRow("Debian package") << QStringLiteral("deb") << true;
    // The same check sees a reader that cannot find its help.txt.
    QTest::newRow("help.txt missing") << QStringLiteral("nohelp") << false;
}

void TestInstall::installedProgramStarts()
{
    QFETCH(QString, how);
    QFETCH(bool, withHelp);
    if (qEnvironmentVariableIsEmpty("DISPLAY")
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("needs an X display and xdotool");

    const QString root = installTree(
        how == QLatin1String("nohelp") ? QStringLiteral("install-nohelp") : how);
    QVERIFY(!root.isEmpty());
    const QString help = root + QLatin1String("/usr/share/qel3reader/help.txt");
    if (!withHelp)
        QVERIFY(QFile::remove(help));

    const QString session = root + QLatin1String("-session");
    QProcess program;
    program.setProcessEnvironment(isolatedEnvironment(session));
    program.setWorkingDirectory(session + QLatin1String("/work"));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(root + QLatin1String("/usr/bin/qel3reader"), {});
    QVERIFY(program.waitForStarted(10000));
    const qint64 pid = program.processId();
    auto stop = qScopeGuard([&program] { stopProcess(program); });

    // Started well: the reader window, 736 x 530, and no notice. Without help.txt the
    // layout's notice "提示" comes up instead.
    QString reader;
    QString notice;
    QVERIFY2(waitUntil(
                 [&] {
                     notice = shownWindowNamed(QStringLiteral("提示"), pid);
                     reader = shownWindowNamed(kTitle, pid);
                     return !reader.isEmpty() || !notice.isEmpty()
                            || program.state() == QProcess::NotRunning;
                 },
                 30000, 200),
             "no window from the installed program");
    QCOMPARE(program.state(), QProcess::Running);
    if (!withHelp) {
        QVERIFY(!notice.isEmpty());
        return;
    }
    QVERIFY(!reader.isEmpty());
    // A notice right after the reader window would be a failed load too.
    QTest::qWait(500);
    QVERIFY(windowsNamed(QStringLiteral("提示"), pid).isEmpty());
    QCOMPARE(windowGeometry(reader).size(), QSize(736, 530));
    QVERIFY2(windowProperty(reader, QStringLiteral("WM_CLASS"))
                 .contains(QLatin1String("\"qel3reader\"")),
             qPrintable(windowProperty(reader, QStringLiteral("WM_CLASS"))));
}

// What Debian's own checker says of the package: nothing (a copyright file, a changelog,
// a manual page for each command, no ldconfig run for the private libraries).
void TestInstall::packageIsLintianClean()
{
    if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
        QSKIP("lintian is not installed (scripts/install-deps.sh installs it)");
    const ToolResult lintian = runTool(
        QStringLiteral("lintian"),
        {QStringLiteral("--tag-display-limit"), QStringLiteral("0"), m_deb}, 120000);
    QStringList tags;
    for (const QString &line : lintian.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("E: ")) || line.startsWith(QLatin1String("W: ")))
            tags << line;
    }
    QVERIFY2(tags.isEmpty(), qPrintable(tags.join(QLatin1Char('\n'))));
    QVERIFY2(lintian.ok(), qPrintable(lintian.out + lintian.err));
}

void TestInstall::packageDependsOnWhatTheProgramLinks()
{
    const ToolResult field = runTool(QStringLiteral("dpkg-deb"),
                                     {QStringLiteral("-f"), m_deb, QStringLiteral("Depends")});
    QVERIFY(field.ok());
    QStringList depends;
    for (const QString &item : field.out.split(QLatin1Char(','), Qt::SkipEmptyParts))
        depends << item.trimmed().section(QLatin1Char(' '), 0, 0);
    for (const char *needed :
         {"libqt6webenginewidgets6", "libqt6texttospeech6", "libqt6multimedia6",
          "qt6-speech-speechd-plugin", "gstreamer1.0-plugins-base", "fonts-wqy-microhei"})
        QVERIFY2(depends.contains(QLatin1String(needed)), needed);

    // Every shared library the program, its two libraries and the whole-book download
    // tool name comes from a package the .deb depends on; the program itself names no
    // web-engine, sound or speech library: it loads them when they are needed.
    const QString program = QStringLiteral(QEL3_BUILD_DIR "/bin/qel3reader");
    const QString browser = QStringLiteral(QEL3_BUILD_DIR "/" QEL3_BROWSER_LIBRARY);
    const QString media = QStringLiteral(QEL3_BUILD_DIR "/" QEL3_MEDIA_LIBRARY);
    const QString fetchbook = QStringLiteral(QEL3_BUILD_DIR "/bin/qel3-fetchbook");
    for (const QString &binary : {program, browser, media, fetchbook}) {
        const ToolResult ldd = runTool(QStringLiteral("ldd"), {binary});
        const ToolResult dynamic = runTool(QStringLiteral("objdump"),
                                           {QStringLiteral("-p"), binary});
        if (!ldd.ok() || !dynamic.ok())
            QSKIP("needs ldd and objdump");
        const QRegularExpression neededRe(QStringLiteral("NEEDED\\s+(\\S+)"));
        QStringList needed;
        for (auto it = neededRe.globalMatch(dynamic.out); it.hasNext();) {
            const QString library = it.next().captured(1);
            needed << library;
            const QRegularExpression pathRe(QRegularExpression::escape(library)
                                            + QStringLiteral(" => (\\S+)"));
            QString path = pathRe.match(ldd.out).captured(1);
            if (path.isEmpty()) { // the program loader is listed by its own path: "/lib64/ld-linux…
                                  // (0x…)"
                const QRegularExpression loaderRe(QStringLiteral("(/\\S*")
                                                  + QRegularExpression::escape(library)
                                                  + QStringLiteral(") \\("));
                path = loaderRe.match(ldd.out).captured(1);
            }
            QVERIFY2(!path.isEmpty(), qPrintable(library));
            ToolResult owner = runTool(QStringLiteral("dpkg"), {QStringLiteral("-S"), path});
            if (!owner.ok()) // /lib is a link to /usr/lib on Debian 12
                owner = runTool(QStringLiteral("dpkg"),
                                {QStringLiteral("-S"), QFileInfo(path).canonicalFilePath()});
            QVERIFY2(owner.ok(), qPrintable(path));
            const QString package = owner.out.section(QLatin1Char(':'), 0, 0).trimmed();
            QVERIFY2(depends.contains(package),
                     qPrintable(library + QLatin1String(" comes from ") + package));
        }
        const bool namesEngine = !needed.filter(QStringLiteral("WebEngine")).isEmpty();
        QVERIFY2(namesEngine == (binary == browser),
                 qPrintable(binary + QLatin1String(": ") + needed.join(' ')));
        const bool namesMedia = needed.contains(QStringLiteral("libQt6Multimedia.so.6"))
                                && needed.contains(QStringLiteral("libQt6TextToSpeech.so.6"));
        const bool namesSomeMedia = !needed.filter(QStringLiteral("Multimedia")).isEmpty()
                                    || !needed.filter(QStringLiteral("TextToSpeech")).isEmpty();
        QVERIFY2(namesMedia == (binary == media) && namesSomeMedia == namesMedia,
                 qPrintable(binary + QLatin1String(": ") + needed.join(' ')));
    }
}

// The package's contact and home page and the metainfo's home page are the addresses the
// program itself uses: the build and the program read the same table.
void TestInstall::publisherAddressAsTheProgramHasIt()
{
    const auto field = [this](const QString &name) {
        const ToolResult result = runTool(QStringLiteral("dpkg-deb"),
                                          {QStringLiteral("-f"), m_deb, name});
        return result.ok() ? result.out.trimmed() : QString();
    };
    QCOMPARE(field(QStringLiteral("Maintainer")),
             QStringLiteral("栎舟 <%1>").arg(Qel3::config(Qel3::ConfigKey::PublisherEmail)));
    QCOMPARE(field(QStringLiteral("Homepage")), Qel3::PublisherHomePage());

    const QString root = installTree(QStringLiteral("install"));
    QVERIFY(!root.isEmpty());
    QFile metainfo(root + QLatin1String("/usr/share/metainfo/") + kAppId
                   + QLatin1String(".metainfo.xml"));
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(metainfo.readAll());
    QVERIFY2(text.contains(QLatin1String("<url type=\"homepage\">") + Qel3::PublisherHomePage()
                           + QLatin1String("</url>")),
             qPrintable(text));
    QVERIFY(text.contains(QLatin1String("https://") + Qel3::config(Qel3::ConfigKey::PublisherHost)
                          + QLatin1String("/soft/qel3reader/")));
}

void TestInstall::fileManagerOpensABook()
{
    // What a file manager does: find the applications for text/plain through the
    // installed menu entry, and open a file with it (gio, as GNOME's Files does).
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display");
    for (const char *tool : {"gio", "update-desktop-database"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs %1").arg(QLatin1String(tool))));
    }
    const QString root = installTree(QStringLiteral("install"));
    QVERIFY(!root.isEmpty());
    const QString share = root + QLatin1String("/usr/share");
    QVERIFY(
        runTool(QStringLiteral("update-desktop-database"), {share + QLatin1String("/applications")})
            .ok());

    const QString session = root + QLatin1String("-gio");
    QProcessEnvironment env = isolatedEnvironment(session);
    env.insert(QStringLiteral("XDG_DATA_DIRS"), share);
    env.insert(QStringLiteral("PATH"),
               root + QLatin1String("/usr/bin:") + env.value(QStringLiteral("PATH")));
    const auto gio = [&env](const QStringList &arguments) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("gio"), arguments);
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    };
    const QString offered = gio({QStringLiteral("mime"), QStringLiteral("text/plain")});
    QVERIFY2(offered.contains(kAppId + QLatin1String(".desktop")), qPrintable(offered));

    const QString book = session + QLatin1String("/work/一本 书.txt");
    {
        QFile file(book);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("　　第一行。\n　　第二行。\n").toUtf8());
    }
    // The reader gio starts is ended here: it is the one process whose runtime folder is
    // this session's.
    auto stop = qScopeGuard([&session] {
        const QByteArray mark = "XDG_RUNTIME_DIR=" + QFile::encodeName(session) + "/runtime";
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
            if (pid.toInt() > 0 && environ.open(QIODevice::ReadOnly)
                && environ.readAll().split('\0').contains(mark))
                ::kill(pid.toInt(), SIGTERM);
        }
    });
    // The only application for text/plain here, so gio picks it.
    const QString opened = gio({QStringLiteral("open"), book});
    QVERIFY2(!opened.contains(QLatin1String("rror")), qPrintable(opened));
    // The reader started with the book and remembered it.
    const QString store = session + QLatin1String("/data/qel3reader/books.json");
    QVERIFY(waitUntil(
        [&] {
            QFile file(store);
            return file.open(QIODevice::ReadOnly)
                   && QString::fromUtf8(file.readAll()).contains(book);
        },
        30000, 200));
}

QTEST_MAIN(TestInstall)

#include "tst_install.moc"
