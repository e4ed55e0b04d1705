#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

// A small registry with the Windows calling conventions, kept in one text file per root
// (see platform/regfile.h for the format):
//
//   HKEY_CURRENT_USER   <user config folder>/HKEY_CURRENT_USER.reg
//                       (e.g. ~/.config/qel3reader/HKEY_CURRENT_USER.reg)
//   HKEY_LOCAL_MACHINE  <first entry of XDG_CONFIG_DIRS, default /etc/xdg>
//                       /qel3reader/HKEY_LOCAL_MACHINE.reg
//
// Key and value names are case-insensitive. Every call reads the file afresh, so a person
// may edit it while the program runs; every change rewrites it atomically, under an
// flock on <name>.lock that ends with its holder. A line that cannot be read is skipped
// and kept as it stood through every rewrite; a file that cannot be read at all (UTF-16
// that is not, or not one readable line and no header) reads as an empty root and is
// never written over: changes fail with ERROR_BADDB. Both say so on standard error. A key
// or value given twice counts once, the last one given winning. A file with comments or
// such repeats, which a rewrite drops, is copied aside (<name>.bak-YYYYMMDDhhmmss) before
// the first change replaces it. Something at the file's name that is not a regular file (a FIFO, a
// device) is neither read nor written: calls fail with ERROR_BADDB and say so on standard error. A
// root whose file (or, before it exists, folder) the user may not write refuses every open that
// asks for write rights, and every change, with ERROR_ACCESS_DENIED.
//
// Value data crosses this interface as the Windows "A" functions pass it: string types
// (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) in the program's ANSI code page, GB18030, with
// their terminating zero; REG_DWORD as 4 little-endian bytes; other types as raw bytes.

namespace Qel3 {

using HKEY = quint32;
using DWORD = quint32;
using LONG = qint32;
using REGSAM = quint32;

// Predefined roots.
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

// Result codes.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_BAD_PATHNAME = 161;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_BADDB = 1009;
inline constexpr LONG ERROR_CANTWRITE = 1013;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

// Access rights.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM READ_CONTROL = 0x00020000;
inline constexpr REGSAM KEY_READ = READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS
                                   | KEY_NOTIFY;
inline constexpr REGSAM KEY_WRITE = READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

using RegistryWritableCheck = std::function<bool(const QString &storeFile)>;

struct RegistryState;

// The registry of the process: its open keys, where its stores are, and the stores it
// last parsed. The application makes one and hands it to what reads or writes settings
// (the start-page offer, the browser through its host); tests make their own over files of
// their own. The calls may come from any thread.
class Registry
{
public:
    Registry();
    ~Registry();
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    // Opens an existing key below key (a root or an open key); "" opens key itself again.
    // ERROR_FILE_NOT_FOUND when there is no such key, ERROR_ACCESS_DENIED when samDesired
    // asks for a write right and the root may not be written.
    LONG RegOpenKeyEx(HKEY key, const QString &subKey, REGSAM samDesired, HKEY *result);

    // Opens the key, creating it and its parents when missing. disposition (optional)
    // receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
    LONG RegCreateKeyEx(HKEY key, const QString &subKey, REGSAM samDesired, HKEY *result,
                        DWORD *disposition = nullptr);

    // Reads a value ("" is the key's default value). type and data are optional. With data,
    // *size gives the buffer's size; a smaller buffer than the value needs gives
    // ERROR_MORE_DATA and leaves the buffer alone. *size always receives the size needed.
    LONG RegQueryValueEx(HKEY key, const QString &valueName, DWORD *type, uchar *data, DWORD *size);

    // Sets a value; the key needs KEY_SET_VALUE.
    LONG RegSetValueEx(HKEY key, const QString &valueName, DWORD type, const uchar *data,
                       DWORD size);

    LONG RegDeleteValue(HKEY key, const QString &valueName);

    // Closes an open key; closing a root is a no-op.
    LONG RegCloseKey(HKEY key);

    // Writes a REG_SZ value, creating the key when needed.
    LONG WriteRegistryString(HKEY root, const QString &subKey, const QString &valueName,
                             const QString &value);

    // The file holding a root; an empty path restores the default location.
    QString storePath(HKEY root) const;
    void setStorePath(HKEY root, const QString &path);

    // Decides whether the user may write a store file (tests replace it: they run as root).
    // The default checks write permission on the file, or on the nearest existing folder when
    // the file does not exist yet. An empty function restores the default.
    void setWritableCheck(RegistryWritableCheck check);

private:
    std::unique_ptr<RegistryState> m_state;
};

// True for a key path of non-empty components separated by single '\'; "" is the root
// itself.
bool isValidRegistryKeyPath(const QString &path);

} // namespace Qel3
