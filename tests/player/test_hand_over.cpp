// The hand-over from a second start to the running player over a private
// session bus: one holder of the name, paths that arrive as the bytes they
// were (a name that is not UTF-8 included), a sender that waits while the
// player is still being built, the window shown with the launcher's token
// given to the platform, and a sender that finds no player.
#include "app/CommandLine.h"
#include "app/MediaControls.h"
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/MainWindow.h"
#include "tests/fakes/PlayerFixture.h"
#include "tests/support/PrivateBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

bool pumpUntil(const std::function<bool()>& done, int ms = 5000)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Sends Open from a connection of its own on a thread of its own, as a
// second process would: the player answers on this thread's event loop.
std::future<CommandOutcome> sendOpen(const QString& address, const QString& name, const QByteArrayList& paths,
                                     const QString& token)
{
    return std::async(std::launch::async, [=] {
        QString error;
        const QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        const CommandOutcome outcome =
            SendPlayerCommand(QStringLiteral("Open"), &error, bus, {QVariant::fromValue(paths), token});
        QDBusConnection::disconnectFromBus(name);
        return outcome;
    });
}

TEST(HandOver, TheRunningPlayerTakesTheBytesOfEveryPathAndComesForward)
{
    PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon could not start a private bus";
    QTemporaryDir songs;
    const QByteArray folder = QFile::encodeName(songs.path());
    for (const QByteArray name : {"a.mp3", "\xff\xfe.mp3"})
        ::close(::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT, 0644));

    PlayerFixture f;
    f.writeIni("[配置]\n路径2=40\n");
    f.restart();
    f.window()->hide();
    MediaControls controls(f.app());

    CommandService service;
    ASSERT_EQ(service.claim(QDBusConnection::connectToBus(bus.address(), QStringLiteral("player"))),
              CommandService::Claim::Taken);
    CommandService second;
    EXPECT_EQ(second.claim(QDBusConnection::connectToBus(bus.address(), QStringLiteral("second"))),
              CommandService::Claim::HeldByAnother);

    // Sent while the player is still being built: the sender waits.
    std::future<CommandOutcome> sent =
        sendOpen(bus.address(), QStringLiteral("starter"), {folder + "/\xff\xfe.mp3", "/nowhere/x.mp3"},
                 QStringLiteral("launcher-token"));
    EXPECT_FALSE(pumpUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 300))
        << "a command taken before the player serves is lost";
    ASSERT_TRUE(service.serve(PlayerCommandHandlers(f.app(), controls)));
    ASSERT_TRUE(pumpUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(sent.get(), CommandOutcome::Done);

    ASSERT_TRUE(pumpUntil([&] { return f.list()->GetListItemCount() == 2; }));
    EXPECT_EQ(f.items(), QStringList({"a.mp3", "\\xff\\xfe.mp3"}));
    EXPECT_EQ(f.list()->selection(), 1);
    EXPECT_EQ(f.media().opened, std::vector<std::string>{(folder + "/\xff\xfe.mp3").toStdString()});
    EXPECT_TRUE(f.window()->isVisible()) << "the hidden window is shown again";
    EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), "launcher-token");
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

TEST(HandOver, WithNoPlayerTheSenderIsToldSo)
{
    PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon could not start a private bus";
    std::future<CommandOutcome> sent = sendOpen(bus.address(), QStringLiteral("alone"), {}, {});
    EXPECT_EQ(sent.get(), CommandOutcome::NoPlayer);
}

} // namespace
