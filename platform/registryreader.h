#pragma once

#include "platform/registry.h"

#include <QString>

namespace Qel3 {

// Reads one value of the registry as text: the key is opened with the rights 0x2003F
// (query and set value, create subkey, enumerate subkeys, notify, create link, read
// control), so a key the user may read but not change gives nothing. The value is read
// into a 1024-byte buffer in the ANSI code page (GB18030: every character survives), so
// a value whose text, terminating zero included, needs more than 1024 bytes gives
// nothing; exactly 1024 bytes come back whole.
//
// REG_SZ and REG_EXPAND_SZ come back as stored, up to their first zero character, with
// %...% references untouched; REG_DWORD as the unsigned decimal number (4294967295 rather
// than -1); every other type as "". Every failure gives "".
QString ReadRegistryString(Registry &registry, HKEY root, const QString &subKey,
                           const QString &valueName);

// The same operation under the name the start-page offer uses.
QString GetKeyValue(Registry &registry, HKEY KeyRoot, const QString &KeyName,
                    const QString &SubKeyRef);

// The access rights both readers ask for.
inline constexpr REGSAM RegistryReaderRights = 0x2003F;

// The size of both readers' value buffer, terminating zero included.
inline constexpr DWORD RegistryReaderBufferSize = 1024;

} // namespace Qel3
