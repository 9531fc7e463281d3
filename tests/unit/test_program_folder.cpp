/*
 * Checks where the settings file is placed: beside the executable when that folder takes new
 * files, otherwise in a qingyou-player folder under the user's configuration folder. The tests
 * hand SettingsFilePath different program folders, such as a temporary one, /proc or /usr, and
 * compare the path it returns. Where the configuration folder matters, ScopedEnv first points the
 * environment into the fixture's temporary folder, keeping the real user configuration out of the
 * test. The environment belongs to the whole process, so that object must exist before the call
 * and outlive it.
 */
#include "platform/files/ProgramFolder.h"

#include "platform/files/Ini.h"
#include "tests/unit/CaseName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kName = QStringLiteral("目录.ini");

// Sets an environment variable for one test and puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QString>& value) : m_name(name)
    {
        // The old value is read before the change below. m_saved stays empty when the variable was
        // unset, so the destructor can tell that from a variable set to an empty string.
        if (qEnvironmentVariableIsSet(name))
            m_saved = qEnvironmentVariable(name);
        // An empty string still sets the variable; only nullopt removes it. The XDG_CONFIG_HOME
        // cases below depend on that difference.
        if (value)
            qputenv(name, value->toUtf8());
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_saved)
            qputenv(m_name, m_saved->toUtf8());
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    std::optional<QString> m_saved;
};

class ProgramFolderTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each gets its own empty folder, which is
    // deleted with the fixture.
    QTemporaryDir m_dir;
    QString at(const QString& name) const { return m_dir.filePath(name); }
};

TEST_F(ProgramFolderTest, IsTheFolderOfTheRunningExecutable)
{
    // On Linux this link leads to the running program; the canonical path resolves it, giving an
    // answer independent of GetProgramFolder.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    EXPECT_EQ(GetProgramFolder(), QFileInfo(exe).absolutePath());
    EXPECT_FALSE(GetProgramFolder().endsWith(u'/'));
}

TEST_F(ProgramFolderTest, SettingsLieBesideTheExecutableWhenItsFolderIsWritable)
{
    // The test program's own folder, the build folder, takes new files.
    if (::access(QFile::encodeName(GetProgramFolder()).constData(), W_OK) != 0)
        GTEST_SKIP() << "the build folder is not writable for this user";
    EXPECT_EQ(SettingsFilePath(kName), GetProgramFolder() + u'/' + kName);
}

TEST_F(ProgramFolderTest, AWritableFolderKeepsTheFileAndTheCheckLeavesNoTrace)
{
    ASSERT_TRUE(QDir().mkpath(at(QStringLiteral("prog"))));
    const ScopedEnv config("XDG_CONFIG_HOME", at(QStringLiteral("config")));
    EXPECT_EQ(SettingsFilePath(kName, at(QStringLiteral("prog"))), at(QStringLiteral("prog/")) + kName);
    // Hidden and system entries are counted so that a leftover dot file would be noticed. "." and
    // ".." are left out, since with them no folder would be empty.
    EXPECT_TRUE(QDir(at(QStringLiteral("prog")))
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    // The configuration folder must not be created when it is not needed.
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("config"))));
}

struct ConfigCase {
    const char* what;
    std::optional<const char*> xdgConfigHome; // in the test folder, but "" and "./..." as they stand
    const char* expectedFolder;               // relative to the test folder
};

void PrintTo(const ConfigCase& c, std::ostream* os)
{
    *os << c.what << ": XDG_CONFIG_HOME=";
    if (c.xdgConfigHome)
        *os << '"' << *c.xdgConfigHome << '"';
    else
        *os << "(unset)";
    *os << " gives " << c.expectedFolder;
}

// Adds the parameter through WithParamInterface because ProgramFolderTest already derives from
// Test; TestWithParam would bring in a second Test base.
class ConfigFolderTest : public ProgramFolderTest, public ::testing::WithParamInterface<ConfigCase> {};

// /proc takes no new files, not even from root.
TEST_P(ConfigFolderTest, SettingsMoveToTheUserConfigurationFolderWhenTheProgramFolderTakesNoFiles)
{
    const ConfigCase& c = GetParam();
    ASSERT_TRUE(QFileInfo(QStringLiteral("/proc/self")).exists());
    // HOME is redirected as well, because the unset, empty and relative cases fall back to .config
    // beneath it.
    const ScopedEnv home("HOME", at(QStringLiteral("home")));
    std::optional<QString> xdg;
    if (c.xdgConfigHome) {
        // "cfg/" becomes a path inside the temporary folder, whereas "./relative" is passed
        // unchanged. With no value, `xdg` stays nullopt and the variable is removed.
        const QString value = QString::fromUtf8(*c.xdgConfigHome);
        // Empty and relative values go in as they stand.
        xdg = value.isEmpty() || value.startsWith(u'.') ? value : at(value);
    }
    const ScopedEnv config("XDG_CONFIG_HOME", xdg);

    const QString folder = at(QString::fromUtf8(c.expectedFolder));
    EXPECT_EQ(SettingsFilePath(kName, QStringLiteral("/proc")), folder + u'/' + kName) << c.what;
    // The test creates neither "cfg" nor "home", so the call has to make the missing parent
    // folders too.
    EXPECT_TRUE(QFileInfo(folder).isDir()) << c.what << ": the folder is made";
    EXPECT_TRUE(
        WriteIniItem(folder + u'/' + kName, QStringLiteral("配置"), QStringLiteral("路径2"), QStringLiteral("30")));
}

const ConfigCase kConfigCases[] = {
    {"XDG_CONFIG_HOME set", "cfg", "cfg/qingyou-player"},
    {"XDG_CONFIG_HOME set, folder ends in a slash", "cfg/", "cfg/qingyou-player"},
    {"XDG_CONFIG_HOME unset", std::nullopt, "home/.config/qingyou-player"},
    {"XDG_CONFIG_HOME empty", "", "home/.config/qingyou-player"},
    {"XDG_CONFIG_HOME relative, which does not count", "./relative", "home/.config/qingyou-player"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConfigFolderTest, ::testing::ValuesIn(kConfigCases), caseName<ConfigCase>);

TEST_F(ProgramFolderTest, AMissingProgramFolderCountsAsNotWritable)
{
    const ScopedEnv config("XDG_CONFIG_HOME", at(QStringLiteral("cfg")));
    EXPECT_EQ(SettingsFilePath(kName, at(QStringLiteral("gone"))), at(QStringLiteral("cfg/qingyou-player/")) + kName);
}

TEST_F(ProgramFolderTest, AnInstallUnderUsrKeepsItsSettingsWithTheUserEvenForRoot)
{
    const ScopedEnv config("XDG_CONFIG_HOME", at(QStringLiteral("cfg")));
    // Includes /usr itself as well as folders below it, so the rule must match the exact path and
    // not just the prefix "/usr/".
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/usr"})
        EXPECT_EQ(SettingsFilePath(kName, QString::fromUtf8(folder)), at(QStringLiteral("cfg/qingyou-player/")) + kName)
            << folder;
}

TEST_F(ProgramFolderTest, AReadOnlyProgramFolderCountsAsNotWritable)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root creates files in a folder whose permission bits forbid it";
    ASSERT_TRUE(QDir().mkpath(at(QStringLiteral("prog"))));
    ASSERT_EQ(::chmod(QFile::encodeName(at(QStringLiteral("prog"))).constData(), 0555), 0);
    const ScopedEnv config("XDG_CONFIG_HOME", at(QStringLiteral("cfg")));
    // The path is worked out while the folder is read-only and checked only after its permissions
    // are restored.
    const QString path = SettingsFilePath(kName, at(QStringLiteral("prog")));
    ::chmod(QFile::encodeName(at(QStringLiteral("prog"))).constData(), 0755);
    EXPECT_EQ(path, at(QStringLiteral("cfg/qingyou-player/")) + kName);
}

TEST_F(ProgramFolderTest, IsWorkedOutAnewAtEveryCall)
{
    {
        // Both blocks make the same call with the same arguments, and only the environment
        // differs. A result remembered from the first call would still name "one" in the second
        // block.
        const ScopedEnv config("XDG_CONFIG_HOME", at(QStringLiteral("one")));
        EXPECT_EQ(SettingsFilePath(kName, QStringLiteral("/proc")), at(QStringLiteral("one/qingyou-player/")) + kName);
    }
    {
        const ScopedEnv config("XDG_CONFIG_HOME", at(QStringLiteral("two")));
        EXPECT_EQ(SettingsFilePath(kName, QStringLiteral("/proc")), at(QStringLiteral("two/qingyou-player/")) + kName);
    }
}

} // namespace
