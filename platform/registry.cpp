#include "platform/registry.h"

#include "core/safewrite.h"
#include "core/textcodec.h"
#include "platform/logging.h"
#include "platform/regfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qel3 {

// The last store parsed or written, per file: the same bytes give the same store, so a call
// that finds the file as it was reuses it instead of parsing it again. The bytes are
// compared whole, so any change to the file, however made, is seen.
struct RegistryParsedStore
{
    QByteArray bytes;
    RegistryFile file;
    bool ok = false;
};

struct RegistryOpenKey
{
    HKEY root = 0;
    QString path;
    REGSAM access = 0;
};

struct RegistryState
{
    QMutex mutex;
    QHash<HKEY, RegistryOpenKey> handles;
    HKEY nextHandle = 0x100;
    QHash<HKEY, QString> storePaths;
    RegistryWritableCheck writableCheck;
    // Guards the parsed stores only.
    QMutex parsedMutex;
    QHash<QString, RegistryParsedStore> parsed;
};

namespace {

// Rights that change a key: set value, create subkey, create link, delete, write DAC,
// write owner.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x00010000
                                | 0x00040000 | 0x00080000;

bool isRoot(HKEY key)
{
    return key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

QString rootName(HKEY root)
{
    return root == HKEY_LOCAL_MACHINE ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                      : QStringLiteral("HKEY_CURRENT_USER");
}

QString defaultStorePath(HKEY root)
{
    if (root == HKEY_LOCAL_MACHINE) {
        const QStringList dirs =
            qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
        const QString base = dirs.isEmpty() ? QStringLiteral("/etc/xdg") : dirs.first();
        return base + QLatin1String("/qel3reader/HKEY_LOCAL_MACHINE.reg");
    }
    QString dir;
    if (!QCoreApplication::applicationName().isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
              + QLatin1String("/qel3reader");
    return dir + QLatin1String("/HKEY_CURRENT_USER.reg");
}

QString storePathOf(RegistryState &s, HKEY root)
{
    {
        QMutexLocker lock(&s.mutex);
        const QString path = s.storePaths.value(root);
        if (!path.isEmpty())
            return path;
    }
    return defaultStorePath(root);
}

bool defaultWritable(const QString &storeFile)
{
    const QFileInfo info(storeFile);
    if (info.exists()) {
        return ::access(QFile::encodeName(storeFile).constData(), W_OK) == 0
               && ::access(QFile::encodeName(info.absolutePath()).constData(), W_OK | X_OK) == 0;
    }
    // The nearest folder that exists (QDir::cdUp refuses a parent that does not exist, so
    // the path is walked up as text): a store under folders yet to be made is writable
    // where that folder is.
    QString folder = info.absolutePath();
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return false;
        folder = parent;
    }
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

bool isWritable(RegistryState &s, const QString &storeFile)
{
    RegistryWritableCheck check;
    {
        QMutexLocker lock(&s.mutex);
        check = s.writableCheck;
    }
    return check ? check(storeFile) : defaultWritable(storeFile);
}

enum class LoadStatus { Ok, Missing, Malformed, Unreadable, NotAFile };

void rememberStore(RegistryState &s, const QString &path, const QByteArray &bytes,
                   const RegistryFile &file, bool ok)
{
    QMutexLocker lock(&s.parsedMutex);
    s.parsed.insert(path, RegistryParsedStore{bytes, file, ok});
}

bool parseStore(RegistryState &s, const QString &path, const QByteArray &bytes, RegistryFile *file)
{
    {
        QMutexLocker lock(&s.parsedMutex);
        const auto found = s.parsed.constFind(path);
        if (found != s.parsed.constEnd() && found->bytes == bytes) {
            if (found->ok)
                *file = found->file;
            return found->ok;
        }
    }
    QString why;
    const bool ok = file->parse(bytes, &why);
    if (!ok)
        qCWarning(lcPlatform, "注册表文件读不出来，不读也不改写：%s（%s）", qUtf8Printable(path),
                  qUtf8Printable(why));
    else if (file->skippedLines() > 0)
        qCWarning(lcPlatform, "注册表文件里有 %d 行读不出来，已跳过，改写时原样保留：%s（%s）",
                  file->skippedLines(), qUtf8Printable(path), qUtf8Printable(why));
    rememberStore(s, path, bytes, *file, ok);
    return ok;
}

LoadStatus loadStore(RegistryState &s, HKEY root, RegistryFile *file)
{
    *file = RegistryFile(rootName(root));
    const QString path = storePathOf(s, root);
    // Opened without blocking and looked at before reading: a FIFO would hang the
    // program, a device such as /dev/zero would never end.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? LoadStatus::Missing : LoadStatus::Unreadable;
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return LoadStatus::Unreadable;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        qCWarning(lcPlatform, "注册表文件不是普通文件，不读也不写：%s", qUtf8Printable(path));
        return LoadStatus::NotAFile;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    QFile in;
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return LoadStatus::Unreadable;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return LoadStatus::Unreadable;
    return parseStore(s, path, bytes, file) ? LoadStatus::Ok : LoadStatus::Malformed;
}

// A store that cannot be read as a file: reads find nothing there, writes are refused.
bool isUnusable(LoadStatus status)
{
    return status == LoadStatus::Unreadable || status == LoadStatus::NotAFile;
}

LONG unusableError(LoadStatus status)
{
    return status == LoadStatus::NotAFile ? ERROR_BADDB : ERROR_ACCESS_DENIED;
}

// Copies the store aside before it is replaced, so that nothing a person wrote is lost.
bool backUp(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    QString target = path + QLatin1String(".bak-") + stamp;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = path + QLatin1String(".bak-") + stamp + QLatin1Char('-') + QString::number(n);
    return QFile::copy(path, target);
}

// The store's lock against other processes: an exclusive flock on <store>.lock. The
// kernel lets go of it when its holder ends in any way, so a crash never leaves the store
// locked. The holder removes the file before letting go; a waiter that then holds the
// lock on a file no longer at that name opens the name afresh.
class StoreLock
{
public:
    explicit StoreLock(const QString &storePath)
        : m_path(QFile::encodeName(storePath + QLatin1String(".lock")))
    {
    }
    ~StoreLock()
    {
        if (m_fd >= 0) {
            ::unlink(m_path.constData());
            ::close(m_fd);
        }
    }
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

    // Waits up to timeoutMs for a living holder to finish.
    bool lock(int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            const int fd = ::open(m_path.constData(),
                                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
            if (fd < 0)
                return false;
            if (!waitForLock(fd, deadline)) {
                ::close(fd);
                return false;
            }
            struct stat held;
            struct stat named;
            if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode)
                && ::lstat(m_path.constData(), &named) == 0 && held.st_dev == named.st_dev
                && held.st_ino == named.st_ino) {
                m_fd = fd;
                return true;
            }
            ::close(fd);
            if (deadline.hasExpired())
                return false;
        }
    }

private:
    static bool waitForLock(int fd, const QDeadlineTimer &deadline)
    {
        useconds_t pause = 1000;
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno != EWOULDBLOCK && errno != EINTR)
                return false;
            if (deadline.hasExpired())
                return false;
            ::usleep(pause);
            pause = std::min<useconds_t>(pause * 2, 20000);
        }
    }

    QByteArray m_path;
    int m_fd = -1;
};

// Reads the store, lets change edit it, and writes it back atomically when change says it
// changed something. The store is locked against other processes meanwhile.
LONG modifyStore(RegistryState &s, HKEY root,
                 const std::function<LONG(RegistryFile &, bool *changed)> &change)
{
    const QString path = storePathOf(s, root);
    if (!isWritable(s, path))
        return ERROR_ACCESS_DENIED;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return ERROR_CANTWRITE;
    StoreLock lock(path);
    if (!lock.lock(5000))
        return ERROR_CANTWRITE;

    RegistryFile file;
    const LoadStatus status = loadStore(s, root, &file);
    if (isUnusable(status))
        return unusableError(status);
    // A file that cannot be read at all is somebody's, not a store to write over.
    if (status == LoadStatus::Malformed)
        return ERROR_BADDB;
    // What the rewrite will not keep (comments, the earlier of duplicate entries) is kept
    // in a copy of the file as it was found. Lines that cannot be read are kept in the
    // file itself.
    const bool lossy = status == LoadStatus::Ok && (file.hadComments() || file.hadDuplicates());
    bool changed = false;
    const LONG result = change(file, &changed);
    if (result != ERROR_SUCCESS || !changed)
        return result;
    if (lossy && !backUp(path))
        return ERROR_CANTWRITE;
    // Every write checked: on a full disk the file stays as it was.
    const QByteArray bytes = file.serialize();
    if (!replaceFile(linkedFile(path), bytes))
        return ERROR_CANTWRITE;
    file.clearParseFindings(); // the file now holds exactly what serialize() wrote
    rememberStore(s, path, bytes, file, true);
    return ERROR_SUCCESS;
}

bool lookup(RegistryState &s, HKEY key, RegistryOpenKey *out)
{
    if (isRoot(key)) {
        *out = RegistryOpenKey{key, QString(), KEY_ALL_ACCESS};
        return true;
    }
    QMutexLocker lock(&s.mutex);
    const auto it = s.handles.constFind(key);
    if (it == s.handles.constEnd())
        return false;
    *out = *it;
    return true;
}

HKEY newHandle(RegistryState &s, const RegistryOpenKey &key)
{
    QMutexLocker lock(&s.mutex);
    HKEY handle = s.nextHandle;
    while (s.handles.contains(handle) || isRoot(handle) || handle == 0) {
        handle += 4;
    }
    s.nextHandle = handle + 4;
    s.handles.insert(handle, key);
    return handle;
}

// Joins a sub key to an open key's path, dropping one trailing '\'.
bool joinPath(const QString &base, QString subKey, QString *out)
{
    if (subKey.endsWith(QLatin1Char('\\')))
        subKey.chop(1);
    if (!isValidRegistryKeyPath(subKey))
        return false;
    if (base.isEmpty())
        *out = subKey;
    else if (subKey.isEmpty())
        *out = base;
    else
        *out = base + QLatin1Char('\\') + subKey;
    return true;
}

bool isStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The value's data as the A interface hands it out: string types in GB18030.
QByteArray ansiData(const RegValue &value)
{
    if (!isStringType(value.type))
        return value.data;
    const qsizetype units = value.data.size() / 2;
    QString text(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i)
        text[i] = QChar(qFromLittleEndian<char16_t>(value.data.constData() + 2 * i));
    if (text.isEmpty() || text.back() != QChar(0))
        text.append(QChar(0));
    return toGb18030(text);
}

// And back: GB18030 from the caller to UTF-16LE with a terminating zero.
QByteArray storedData(DWORD type, const uchar *data, DWORD size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!isStringType(type))
        return bytes;
    QString text = fromGb18030(bytes);
    if (text.isEmpty() || text.back() != QChar(0))
        text.append(QChar(0));
    QByteArray stored = regStringData(text);
    stored.chop(2); // regStringData adds its own zero; text already has one
    return stored;
}

} // namespace

// A name the file cannot hold: its lines end at line breaks, and a zero ends a string.
static bool hasLineBreak(const QString &name)
{
    return name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r'))
           || name.contains(QChar(0));
}

bool isValidRegistryKeyPath(const QString &path)
{
    if (path.isEmpty())
        return true;
    if (path.startsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('\\')))
        return false;
    return !path.contains(QLatin1String("\\\\")) && !hasLineBreak(path);
}

Registry::Registry() : m_state(std::make_unique<RegistryState>()) {}

Registry::~Registry() = default;

QString Registry::storePath(HKEY root) const
{
    return storePathOf(*m_state, root);
}

void Registry::setStorePath(HKEY root, const QString &path)
{
    QMutexLocker lock(&m_state->mutex);
    if (path.isEmpty())
        m_state->storePaths.remove(root);
    else
        m_state->storePaths.insert(root, path);
}

void Registry::setWritableCheck(RegistryWritableCheck check)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->writableCheck = std::move(check);
}

LONG Registry::RegOpenKeyEx(HKEY key, const QString &subKey, REGSAM samDesired, HKEY *result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = 0;
    RegistryOpenKey parent;
    if (!lookup(*m_state, key, &parent))
        return ERROR_INVALID_HANDLE;
    RegistryOpenKey opened{parent.root, QString(), samDesired};
    if (!joinPath(parent.path, subKey, &opened.path))
        return ERROR_BAD_PATHNAME;

    RegistryFile file;
    if (const LoadStatus status = loadStore(*m_state, parent.root, &file); isUnusable(status))
        return unusableError(status);
    if (!file.keyExists(opened.path))
        return ERROR_FILE_NOT_FOUND;
    if ((samDesired & kWriteRights) && !isWritable(*m_state, storePathOf(*m_state, parent.root)))
        return ERROR_ACCESS_DENIED;
    *result = newHandle(*m_state, opened);
    return ERROR_SUCCESS;
}

LONG Registry::RegCreateKeyEx(HKEY key, const QString &subKey, REGSAM samDesired, HKEY *result,
                              DWORD *disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = 0;
    RegistryOpenKey parent;
    if (!lookup(*m_state, key, &parent))
        return ERROR_INVALID_HANDLE;
    RegistryOpenKey opened{parent.root, QString(), samDesired};
    if (!joinPath(parent.path, subKey, &opened.path))
        return ERROR_BAD_PATHNAME;

    bool created = false;
    RegistryFile current;
    const LoadStatus status = loadStore(*m_state, parent.root, &current);
    if (isUnusable(status))
        return unusableError(status);
    if (!current.keyExists(opened.path)) {
        if (!(parent.access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        const LONG rc = modifyStore(*m_state, parent.root, [&](RegistryFile &file, bool *changed) {
            created = file.createKey(opened.path);
            *changed = created;
            return ERROR_SUCCESS;
        });
        if (rc != ERROR_SUCCESS)
            return rc;
    } else if ((samDesired & kWriteRights)
               && !isWritable(*m_state, storePathOf(*m_state, parent.root))) {
        return ERROR_ACCESS_DENIED;
    }
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = newHandle(*m_state, opened);
    return ERROR_SUCCESS;
}

LONG Registry::RegQueryValueEx(HKEY key, const QString &valueName, DWORD *type, uchar *data,
                               DWORD *size)
{
    RegistryOpenKey open;
    if (!lookup(*m_state, key, &open))
        return ERROR_INVALID_HANDLE;
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    if (!(open.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    RegistryFile file;
    if (const LoadStatus status = loadStore(*m_state, open.root, &file); isUnusable(status))
        return unusableError(status);
    const RegValue *value = file.value(open.path, valueName);
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    const QByteArray bytes = ansiData(*value);
    if (type)
        *type = value->type;
    if (!size)
        return ERROR_SUCCESS;
    const DWORD available = *size;
    *size = DWORD(bytes.size());
    if (!data)
        return ERROR_SUCCESS;
    if (available < DWORD(bytes.size()))
        return ERROR_MORE_DATA;
    std::memcpy(data, bytes.constData(), size_t(bytes.size()));
    return ERROR_SUCCESS;
}

LONG Registry::RegSetValueEx(HKEY key, const QString &valueName, DWORD type, const uchar *data,
                             DWORD size)
{
    RegistryOpenKey open;
    if (!lookup(*m_state, key, &open))
        return ERROR_INVALID_HANDLE;
    if ((!data && size > 0) || hasLineBreak(valueName))
        return ERROR_INVALID_PARAMETER;
    if (!(open.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    const RegValue value{valueName, type, storedData(type, data, size)};
    return modifyStore(*m_state, open.root, [&](RegistryFile &file, bool *changed) {
        if (!file.keyExists(open.path))
            return ERROR_FILE_NOT_FOUND; // the key went away since it was opened
        file.setValue(open.path, value);
        *changed = true;
        return ERROR_SUCCESS;
    });
}

LONG Registry::RegDeleteValue(HKEY key, const QString &valueName)
{
    RegistryOpenKey open;
    if (!lookup(*m_state, key, &open))
        return ERROR_INVALID_HANDLE;
    if (!(open.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    return modifyStore(*m_state, open.root, [&](RegistryFile &file, bool *changed) {
        *changed = file.removeValue(open.path, valueName);
        return *changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LONG Registry::RegCloseKey(HKEY key)
{
    if (isRoot(key))
        return ERROR_SUCCESS;
    QMutexLocker lock(&m_state->mutex);
    return m_state->handles.remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG Registry::WriteRegistryString(HKEY root, const QString &subKey, const QString &valueName,
                                   const QString &value)
{
    HKEY key = 0;
    LONG rc = RegCreateKeyEx(root, subKey, KEY_SET_VALUE, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    const QByteArray bytes = toGb18030(value) + '\0';
    rc = RegSetValueEx(key, valueName, REG_SZ, reinterpret_cast<const uchar *>(bytes.constData()),
                       DWORD(bytes.size()));
    RegCloseKey(key);
    return rc;
}

} // namespace Qel3
