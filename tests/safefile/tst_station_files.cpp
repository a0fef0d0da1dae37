#include "config/ConfigFile.h"
#include "config/ModeSwitch.h"
#include "enroll/TemplateBackup.h"
#include "enroll/TemplateStore.h"
#include "enroll/UserDeletion.h"
#include "link/Supervision.h"
#include "log/ActivityLog.h"
#include "receiver/Datagrams.h"
#include "support/FreePort.h"
#include "support/HeadlessStationFixture.h"
#include "support/SourceScript.h"
#include "sync/NewUnitSync.h"
#include "sync/UdpReceiver.h"
#include "unit-sim/SimulatedUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <sys/stat.h>

using namespace Datagrams;

namespace {

const QByteArray kSecret("-----BEGIN PRIVATE KEY----- the operator's own, never the site's\n");

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writePlain(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QList<QByteArray> concat(std::initializer_list<QList<QByteArray>> parts)
{
    QList<QByteArray> all;
    for (const auto &p : parts)
        all += p;
    return all;
}

mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// An account's file outside the station's folders, and a name there that does not exist.
struct Outside
{
    Outside()
    {
        QVERIFY(dir.isValid());
        writePlain(file(), kSecret);
    }
    QString file() const { return dir.filePath(QStringLiteral("id_ed25519")); }
    QString missing() const { return dir.filePath(QStringLiteral("created-elsewhere")); }
    void verifyUntouched() const
    {
        QCOMPARE(contentOf(file()), kSecret);
        QCOMPARE(
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("id_ed25519")});
    }
    QTemporaryDir dir;
};

class Umask
{
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }

private:
    mode_t m_old;
};

// A station in read mode on a free UDP port, its templates in their own folder, its log on.
struct ReadModeStation
{
    ReadModeStation() : f(freeUdpPort())
    {
        QDir(f.folder()).mkdir(QStringLiteral("templates"));
        templates = f.folder() + QStringLiteral("templates/");
        f.state().setTemplatesFolder(templates);
        f.enableLog();
        f.station().modeSwitch().select(1);
        QCOMPARE(f.station().udpRx().state(), QAbstractSocket::BoundState);
    }
    void receive(const QList<QByteArray> &datagrams)
    {
        const quint64 before = f.station().udpReceiver().datagramsHandled();
        for (const QByteArray &d : datagrams)
            sender.writeDatagram(d, QHostAddress::LocalHost, f.station().options().udpPort);
        QDeadlineTimer deadline(5000);
        while (f.station().udpReceiver().datagramsHandled() < before + quint64(datagrams.size()) &&
               !deadline.hasExpired())
            QTest::qWait(2);
        QCOMPARE(f.station().udpReceiver().datagramsHandled(), before + quint64(datagrams.size()));
    }
    QString path(const char *name) const { return templates + QLatin1String(name); }

    HeadlessStationFixture f;
    QString templates;
    QUdpSocket sender;
};

} // namespace

class StationFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void receivedTemplateNeverGoesThroughALink_data();
    void receivedTemplateNeverGoesThroughALink();
    void backupRefusesALinkAndSaysSoOnTheBanner();
    void newUnitNeverGetsTheBytesOfALinkedFile();
    void deletingAUserRemovesLinksNotWhatTheyPointTo();
    void dailyLogThroughALinkIsRefused_data();
    void dailyLogThroughALinkIsRefused();
    void configurationAndPasswordThroughALinkAreRefused_data();
    void configurationAndPasswordThroughALinkAreRefused();
    void stationFilesAreTheGroupsUnderDebiansUmask();
};

void StationFilesTest::receivedTemplateNeverGoesThroughALink_data()
{
    QTest::addColumn<QString>("linkName");
    QTest::addColumn<bool>("dangling");
    QTest::addColumn<bool>("replaced"); // else refused, the link left in place
    // Template 2 is written on its own: the link at its name is refused.
    QTest::newRow("template 2 links to an outside file") << "4711-02.DAT" << false << false;
    QTest::newRow("template 2 is a dangling link") << "4711-02.DAT" << true << false;
    // A new set first removes every name the user has (the link is one), then writes.
    QTest::newRow("template 1 links to an outside file") << "4711-01.DAT" << false << true;
    // A dangling link names no file: nothing to remove, and the write is refused.
    QTest::newRow("template 1 is a dangling link") << "4711-01.DAT" << true << false;
}

void StationFilesTest::receivedTemplateNeverGoesThroughALink()
{
    QFETCH(QString, linkName);
    QFETCH(bool, dangling);
    QFETCH(bool, replaced);
    const Umask debian(022);
    const Outside outside;
    ReadModeStation s;
    const QString link = s.templates + linkName;
    QVERIFY(QFile::link(dangling ? outside.missing() : outside.file(), link));
    const QByteArray t1 = templateBytes(400, 1);
    const QByteArray t2 = templateBytes(300, 2);

    s.receive(concat({upload(4711, true, t1), upload(4711, false, t2)}));

    outside.verifyUntouched();
    const QByteArray log = s.f.logBytes();
    for (const auto &[name, bytes] : {std::pair{"4711-01.DAT", t1}, std::pair{"4711-02.DAT", t2}}) {
        const QString path = s.path(name);
        if (path == link && !replaced) {
            QVERIFY(QFileInfo(path).isSymLink());
            QVERIFY(log.contains("RX_UDP: Template could not be written to " +
                                 QFile::encodeName(path) + ": is a symbolic link"));
            continue;
        }
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(contentOf(path), bytes);
        QCOMPARE(modeOf(path), mode_t(0660));
    }
}

void StationFilesTest::backupRefusesALinkAndSaysSoOnTheBanner()
{
    const Outside outside;
    HeadlessStationFixture f;
    QVERIFY(f.openSerialPeer(1));
    f.clock.setRealTimeFactor(0.25);
    f.station().serialRxTimer().start();
    f.enableLog();
    SourceScript source(f.peer());
    // Replies of 41 and 28 bytes: two templates, the second at a linked name.
    const auto reply = [](int length, int seed) {
        QByteArray bytes(length, '\0');
        for (int i = 0; i < length; ++i)
            bytes[i] = static_cast<char>((seed * 37 + i * 7) & 0xFF);
        return bytes;
    };
    source.replies = {reply(41, 1), reply(28, 2), reply(16, 3)};
    const QString link = f.station().templateStore().path(QStringLiteral("12345"), 2);
    QVERIFY(QFile::link(outside.file(), link));

    f.station().templateBackup().backup(QStringLiteral("12345"));

    outside.verifyUntouched();
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo(f.station().templateStore().path(QStringLiteral("12345"), 1)).isFile());
    const QString shown = QStringLiteral("Cannot save user template to: ") + link +
                          QStringLiteral(": it is a symbolic link. Have it removed.");
    QCOMPARE(f.state().bannerLine(1), shown);
    QVERIFY(f.logBytes().contains(shown.toLatin1()));
}

void StationFilesTest::newUnitNeverGetsTheBytesOfALinkedFile()
{
    const Outside outside;
    SimulatedUnit unit;
    QVERIFY(unit.listenUdp(0, QHostAddress::LocalHost));
    HeadlessStationFixture f(unit.udpPort());
    f.enableLog();
    f.station().supervision().setSerialStatus(LinkStatus::Connected);
    const QString link = f.folder() + QStringLiteral("4242-01.DAT");
    QVERIFY(QFile::link(outside.file(), link));
    const QByteArray regular = templateBytes(300, 5);
    writePlain(f.folder() + QStringLiteral("4242-02.DAT"), regular);
    QVERIFY(::mkfifo(QFile::encodeName(f.folder() + QStringLiteral("4243-01.DAT")).constData(),
                     0660) == 0);
    f.dialogs.answerInput(QStringLiteral("127.0.0.1"));

    f.station().newUnitSync().B_SYNCHRONIZE_NEW_UNIT_Click();
    HeadlessStationFixture::serve(50);

    // Only the regular file's template reached the unit; the secret is nowhere in it.
    QList<QByteArray> held;
    for (const QList<QByteArray> &templates : unit.users())
        held += templates;
    QCOMPARE(held, QList<QByteArray>{regular});
    QCOMPARE(f.state().bannerLine(0), QStringLiteral("Synchronization complete."));
    QCOMPARE(f.state().bannerLine(1), QStringLiteral("1 of 3 template files sent."));
    const QByteArray log = f.logBytes();
    QVERIFY(!log.contains(kSecret.left(20)));
    QVERIFY(log.contains("Template file not sent: " + QFile::encodeName(link) +
                         ": is a symbolic link"));
    QVERIFY(log.contains("4243-01.DAT: is not a regular file"));
    outside.verifyUntouched();
}

void StationFilesTest::deletingAUserRemovesLinksNotWhatTheyPointTo()
{
    const Outside outside;
    HeadlessStationFixture f;
    QVERIFY(QFile::link(outside.file(), f.folder() + QStringLiteral("12-01.DAT")));
    QVERIFY(QFile::link(outside.missing(), f.folder() + QStringLiteral("12-02.DAT")));
    QVERIFY(::mkfifo(QFile::encodeName(f.folder() + QStringLiteral("12-03.DAT")).constData(),
                     0660) == 0);

    QCOMPARE(f.station().templateStore().removeUser(QStringLiteral("12")), 3);

    outside.verifyUntouched();
    QVERIFY(QDir(f.folder())
                .entryList({QStringLiteral("12-*")}, QDir::AllEntries | QDir::System)
                .isEmpty());
}

void StationFilesTest::dailyLogThroughALinkIsRefused_data()
{
    QTest::addColumn<bool>("dangling");
    QTest::newRow("a link to an outside file") << false;
    QTest::newRow("a dangling link") << true;
}

void StationFilesTest::dailyLogThroughALinkIsRefused()
{
    QFETCH(bool, dangling);
    const Outside outside;
    HeadlessStationFixture f;
    f.enableLog();
    const QString path = f.station().activityLog().filePath();
    QVERIFY(QFile::link(dangling ? outside.missing() : outside.file(), path));

    QVERIFY(!f.station().activityLog().WRITE_LOG(QStringLiteral("a line for the log")));
    f.station().AFF_LOG_MSG(QStringLiteral("a banner line"), 1);

    outside.verifyUntouched();
    QVERIFY(QFileInfo(path).isSymLink());
}

void StationFilesTest::configurationAndPasswordThroughALinkAreRefused_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("logged");
    QTest::newRow("configuration") << "Trelvane.cfg"
                                   << "Configuration not written to ";
    QTest::newRow("enroll password") << "ADPW.CFG"
                                     << "Enroll password not written to ";
}

void StationFilesTest::configurationAndPasswordThroughALinkAreRefused()
{
    QFETCH(QString, fileName);
    QFETCH(QString, logged);
    const Outside outside;
    HeadlessStationFixture f;
    f.enableLog();
    const QString path = f.folder() + fileName;
    QVERIFY(QFile::link(outside.file(), path));

    const bool written = fileName == QLatin1String("Trelvane.cfg")
                             ? f.station().configFile().B_SAVE_CFG_Click()
                             : f.station().modeSwitch().writePassword(QStringLiteral("secret"));

    QVERIFY(!written);
    outside.verifyUntouched();
    QVERIFY(QFileInfo(path).isSymLink());
    QVERIFY(
        f.logBytes().contains((logged + path + QStringLiteral(": is a symbolic link")).toLatin1()));
}

void StationFilesTest::stationFilesAreTheGroupsUnderDebiansUmask()
{
    const Umask debian(022);
    HeadlessStationFixture f;
    f.enableLog();
    f.state().setPrefix(QStringLiteral("P"));
    QVERIFY(f.station().configFile().B_SAVE_CFG_Click());
    QVERIFY(f.station().modeSwitch().writePassword(QStringLiteral("pw")));
    QVERIFY(f.station().templateStore().write(QStringLiteral("7"), 1, templateBytes(50, 7)));
    QVERIFY(f.station().activityLog().WRITE_LOG(QStringLiteral("line")));
    for (const QString &name : {QStringLiteral("Trelvane.cfg"), QStringLiteral("ADPW.CFG"),
                                QStringLiteral("7-01.DAT"), f.station().activityLog().fileName()})
        QCOMPARE(modeOf(f.folder() + name), mode_t(0660));
    // A file that existed with a wider mode is replaced by one of the group's.
    const QString cfg = f.folder() + QStringLiteral("Trelvane.cfg");
    QVERIFY(QFile::setPermissions(cfg, QFile::permissions(cfg) | QFileDevice::ReadOther));
    QVERIFY(f.station().configFile().B_SAVE_CFG_Click());
    QCOMPARE(modeOf(cfg), mode_t(0660));
}

QTEST_GUILESS_MAIN(StationFilesTest)
#include "tst_station_files.moc"
