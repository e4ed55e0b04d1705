#pragma once

namespace Qel3 {

// Sets up the process (web engine prerequisites, application object), creates the
// reader window and runs the event loop. Returns the process exit code.
int runApplication(int argc, char *argv[]);

// Prepares the environment the embedded browser needs; must run before the
// QApplication object exists. The engine's sandbox is switched off only where it
// cannot work: when the process runs as root.
void prepareWebEngineEnvironment();

} // namespace Qel3
