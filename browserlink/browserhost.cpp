#include "browserlink/browserhost.h"

namespace Qel3 {

namespace {

BrowserHost *&currentHost()
{
    static BrowserHost *host = nullptr;
    return host;
}

} // namespace

void setBrowserHost(BrowserHost *host)
{
    currentHost() = host;
}

BrowserHost *browserHost()
{
    static BrowserHost idle;
    BrowserHost *host = currentHost();
    return host ? host : &idle;
}

} // namespace Qel3
