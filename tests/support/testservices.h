#pragma once

#include "platform/messagebox.h"
#include "reader/readercompanions.h"
#include "support/fakeshell.h"
#include "support/fakesound.h"

#include <QList>

#include <functional>

// What the program's windows take in their constructors, as a test hands it in, in one
// bundle: message boxes that record each box and answer it (OK, unless answer says
// otherwise), a shell launcher and a page sound that record what they were asked, and
// reader companions that do nothing (the reader window on its own).
//
//   Qel3::Test::TestServices services;
//   frmBook reader(services.companions, nullptr, services.sound.pageSound(), services.boxes);
//   ...
//   QCOMPARE(services.shown.size(), 1);
namespace Qel3::Test {

struct TestServices
{
    TestServices() = default;
    TestServices(const TestServices &) = delete;
    TestServices &operator=(const TestServices &) = delete;

    QList<MessageBoxRequest> shown;
    std::function<QMessageBox::StandardButton(const MessageBoxRequest &)> answer;
    const MessageBoxes boxes{[this](const MessageBoxRequest &request) {
        shown.append(request);
        return answer ? answer(request) : QMessageBox::Ok;
    }};
    FakeShellLauncher shell;
    FakeSoundBackend sound;
    ReaderCompanions companions;
};

} // namespace Qel3::Test
