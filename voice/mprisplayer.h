#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// 听书 on the desktop as a media player (MPRIS, on the session bus): the keyboard's media
// keys and the desktop's media controls pause and resume listening and go to the next or
// previous sentence; the book and the chapter are the title.

namespace Qel3 {

class BookListener;

class MprisPlayer : public QObject
{
    Q_OBJECT

public:
    // The bus name the player takes.
    static QString serviceName();
    static QString objectPath();

    // listener (not owned) outlives the player; raise brings the reader window up.
    MprisPlayer(BookListener &listener, std::function<void()> raise, QObject *parent = nullptr);
    ~MprisPlayer() override;

    // Puts the player on the session bus (the bus named by the environment); false when
    // there is no bus or the name is taken.
    bool registerOnBus();
    bool registered() const { return m_registered; }

    // What the Player interface reports.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    BookListener &listener() const { return m_listener; }
    void raise() const;

    void play();
    void pause();
    void playPause();
    void next();
    void previous();

private:
    // Tells the bus what changed: the status and the title.
    void announce();

    BookListener &m_listener;
    std::function<void()> m_raise;
    bool m_registered = false;
    bool m_paused = false; // stopped from the desktop: shown as paused
    QString m_status;
    QVariantMap m_metadata;
    qint32 m_spread = -1;
};

// org.mpris.MediaPlayer2
class MprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    explicit MprisRootAdaptor(MprisPlayer *player);

    bool canQuit() const { return false; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const { return QStringLiteral("com.qel3.reader"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise();
    void Quit() {}

private:
    MprisPlayer *m_player;
};

// org.mpris.MediaPlayer2.Player
class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canControl)
    Q_PROPERTY(bool CanGoPrevious READ canControl)
    Q_PROPERTY(bool CanPlay READ canControl)
    Q_PROPERTY(bool CanPause READ canControl)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    explicit MprisPlayerAdaptor(MprisPlayer *player);

    QString playbackStatus() const;
    QVariantMap metadata() const;
    double rate() const { return 1.0; }
    double volume() const { return 1.0; }
    qlonglong position() const { return 0; }
    bool canControl() const { return true; }
    bool canSeek() const { return false; }

public slots:
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    void Seek(qlonglong offset) { Q_UNUSED(offset) }
    void SetPosition(const QDBusObjectPath &track, qlonglong position)
    {
        Q_UNUSED(track)
        Q_UNUSED(position)
    }
    void OpenUri(const QString &uri) { Q_UNUSED(uri) }

signals:
    void Seeked(qlonglong position);

private:
    MprisPlayer *m_player;
};

} // namespace Qel3
