#pragma once

#include "support/fakespeech.h"
#include "voice/readaloudhost.h"

// A reader window stand-in: two page texts, and "showReader" logged into the speech
// log, so the order of speech calls and the reader's showing can be checked together.

namespace Qel3::Test {

class FakeReaderHost final : public ReadAloudHost
{
public:
    explicit FakeReaderHost(std::shared_ptr<FakeSpeechLog> log) : m_log(std::move(log)) {}

    QString left;
    QString right;

    QString leftPageText() const override { return left; }
    QString rightPageText() const override { return right; }
    void showReaderWindow() override { m_log->add(QStringLiteral("showReader")); }

private:
    std::shared_ptr<FakeSpeechLog> m_log;
};

} // namespace Qel3::Test
