/*
 * Picks the speech engine and orders the voices for reading aloud. The functions keep no state and
 * work only on the lists passed in.
 */
#include "platform/speech.h"

#include <QDir>
#include <QStringList>

#include <unistd.h>

namespace Qel3 {

QString chooseSpeechEngineName(const QStringList &installedEngines, bool audioServerReachable)
{
    const QString speechd = QStringLiteral("speechd");
    const QString flite = QStringLiteral("flite");
    if (audioServerReachable && installedEngines.contains(speechd))
        return speechd;
    if (installedEngines.contains(flite))
        return flite;
    return {};
}

QList<int> readAloudVoiceOrder(const QList<SpeechVoice> &voices)
{
    QList<int> order;
    // One pass per language keeps the engine's order within each group: voices listed as Other,
    // English, Chinese give the indexes 2, 1.
    for (VoiceLanguage language : {VoiceLanguage::Chinese, VoiceLanguage::English}) {
        for (int i = 0; i < voices.size(); ++i) {
            if (voices.at(i).language == language)
                order.append(i);
        }
    }
    if (order.isEmpty()) {
        for (int i = 0; i < voices.size(); ++i)
            order.append(i);
    }
    return order;
}

int defaultReadAloudVoice(const QList<SpeechVoice> &listed)
{
    for (int i = 0; i < listed.size(); ++i) {
        if (listed.at(i).chinese)
            return i;
    }
    // Without a Mandarin voice the first one listed is taken.
    return listed.isEmpty() ? -1 : 0;
}

} // namespace Qel3
