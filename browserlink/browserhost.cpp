#include "browserlink/browserhost.h"

namespace Qel3 {

BrowserHost::~BrowserHost() = default;

} // namespace Qel3
