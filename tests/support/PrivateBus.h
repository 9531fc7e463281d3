#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <csignal>

// A D-Bus session bus of the test's own, so services can be driven as a
// desktop drives them without touching the user's bus. Stopped when it
// goes.
class PrivateBus {
public:
    PrivateBus()
    {
        if (!installed())
            return;
        // A busy machine can keep the daemon from answering in time; it is
        // started again before the bus counts as missing.
        for (int attempt = 0; attempt < 3 && m_address.isEmpty(); ++attempt) {
            QProcess daemon;
            daemon.start(QStringLiteral("dbus-daemon"),
                         {QStringLiteral("--session"), QStringLiteral("--fork"), QStringLiteral("--print-address=1"),
                          QStringLiteral("--print-pid=1"), QStringLiteral("--nopidfile")});
            daemon.waitForFinished(10000);
            const QStringList lines = QString::fromUtf8(daemon.readAllStandardOutput()).split(QLatin1Char('\n'));
            if (lines.size() >= 2 && !lines[0].trimmed().isEmpty()) {
                m_address = lines[0].trimmed();
                m_pid = lines[1].trimmed().toLongLong();
            }
        }
    }
    ~PrivateBus()
    {
        if (m_pid > 0)
            ::kill(pid_t(m_pid), SIGTERM);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty(); }

    // Empty when no bus could be started.
    QString address() const { return m_address; }

private:
    QString m_address;
    qint64 m_pid = 0;
};
