/*
 * Presents the book listener as a media player on the session bus and passes the bus's commands
 * back to it. Calls from the bus reach the two adaptors, which hand them to MprisPlayer, and that
 * drives the listener. In the other direction the listener's signals lead to announce(), which
 * compares the present status and metadata with those last noted and sends only the difference.
 * Pausing stops the listener, so a flag kept here tells a paused player from a stopped one.
 */
#include "voice/mprisplayer.h"

#include "voice/booklistener.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace Qel3 {

namespace {

// Names the interface whose properties changed in the signal announce() sends, so it must equal
// the one in MprisPlayerAdaptor's class info.
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

} // namespace

QString MprisPlayer::serviceName()
{
    return QStringLiteral("org.mpris.MediaPlayer2.qel3reader");
}

QString MprisPlayer::objectPath()
{
    return QStringLiteral("/org/mpris/MediaPlayer2");
}

MprisPlayer::MprisPlayer(BookListener &listener, std::function<void()> raise, QObject *parent)
    : QObject(parent)
    , m_listener(listener)
    , m_raise(std::move(raise))
{
    // Both adaptors are children of the player, which therefore deletes them; registerObject()
    // exports an object's adaptors by default, so they must exist before registerOnBus().
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    connect(&m_listener, &BookListener::listeningChanged, this, [this](bool listening) {
        if (listening)
            m_paused = false;
        announce();
    });
    // The title (the chapter) can change only with the spread.
    connect(&m_listener, &BookListener::sentenceChanged, this, [this] {
        if (m_listener.spread() != m_spread)
            announce();
    });
    // The starting point for announce(): only departures from this state are sent.
    m_status = playbackStatus();
    m_metadata = metadata();
}

MprisPlayer::~MprisPlayer()
{
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(objectPath());
    bus.unregisterService(serviceName());
}

bool MprisPlayer::registerOnBus()
{
    if (m_registered)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    if (!bus.registerObject(objectPath(), this))
        return false;
    // The object is in place before the name is taken, so a client that sees the name finds the
    // object. If the name is refused the object is withdrawn, and a later call can try again.
    if (!bus.registerService(serviceName())) {
        bus.unregisterObject(objectPath());
        return false;
    }
    m_registered = true;
    return true;
}

QString MprisPlayer::playbackStatus() const
{
    if (m_listener.isListening())
        return QStringLiteral("Playing");
    return m_paused ? QStringLiteral("Paused") : QStringLiteral("Stopped");
}

QVariantMap MprisPlayer::metadata() const
{
    const QString book = m_listener.bookTitle();
    const QString chapter = m_listener.chapterTitle();
    QVariantMap map;
    // Wrapped as an object path because MPRIS wants that D-Bus type here, not a string.
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(QStringLiteral("/com/qel3/reader/listening"))));
    map.insert(QStringLiteral("xesam:title"),
               chapter.isEmpty() ? book : book + QStringLiteral(" · ") + chapter);
    map.insert(QStringLiteral("xesam:album"), book);
    map.insert(QStringLiteral("xesam:artist"), QStringList{QStringLiteral("听书")});
    return map;
}

void MprisPlayer::raise() const
{
    if (m_raise)
        m_raise();
}

void MprisPlayer::play()
{
    m_listener.start();
}

void MprisPlayer::pause()
{
    if (!m_listener.isListening())
        return;
    // Set before stop(), so that an announce() triggered while stopping already reads "Paused".
    m_paused = true;
    m_listener.stop();
}

void MprisPlayer::playPause()
{
    if (m_listener.isListening())
        pause();
    else
        play();
}

void MprisPlayer::next()
{
    m_listener.nextSentence();
}

void MprisPlayer::previous()
{
    m_listener.previousSentence();
}

void MprisPlayer::announce()
{
    m_spread = m_listener.spread();
    const QString status = playbackStatus();
    const QVariantMap data = metadata();
    QVariantMap changed;
    if (status != m_status)
        changed.insert(QStringLiteral("PlaybackStatus"), status);
    if (data != m_metadata)
        changed.insert(QStringLiteral("Metadata"), data);
    // Noted even while off the bus, so the next comparison starts from the current state.
    m_status = status;
    m_metadata = data;
    if (changed.isEmpty() || !m_registered)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        objectPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The signal's fixed arguments: interface, changed properties with their values, and the names
    // of properties changed without a value, here none.
    signal << kPlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

MprisRootAdaptor::MprisRootAdaptor(MprisPlayer *player)
    : QDBusAbstractAdaptor(player)
    , m_player(player)
{
}

QString MprisRootAdaptor::identity() const
{
    return QStringLiteral("栎舟电子书下载阅读器");
}

void MprisRootAdaptor::Raise()
{
    m_player->raise();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisPlayer *player)
    : QDBusAbstractAdaptor(player)
    , m_player(player)
{
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return m_player->playbackStatus();
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return m_player->metadata();
}

void MprisPlayerAdaptor::Play()
{
    m_player->play();
}

void MprisPlayerAdaptor::Pause()
{
    m_player->pause();
}

void MprisPlayerAdaptor::PlayPause()
{
    m_player->playPause();
}

void MprisPlayerAdaptor::Stop()
{
    // Bypasses pause(), so m_paused stays false when listening is stopped this way and the status
    // becomes "Stopped".
    m_player->listener().stop();
}

void MprisPlayerAdaptor::Next()
{
    m_player->next();
}

void MprisPlayerAdaptor::Previous()
{
    m_player->previous();
}

} // namespace Qel3
