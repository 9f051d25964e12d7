#include "folders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <ostream>

// Readable failure messages for the Qt strings compared below.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

void writeFile(const QString& path, const QByteArray& bytes = "x") {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// Gives a file the modification time of `days` ago.
void age(const QString& path, double days) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const auto when = QDateTime::currentDateTime().addMSecs(-qint64(days * 24 * 3600 * 1000));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

bool exists(const QString& path) {
    return QFileInfo::exists(path);
}

class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    QString path(const QString& relative) const { return tmp.path() + u'/' + relative; }
    QTemporaryDir tmp;
};

// --- deleteDirAndFiles ----------------------------------------------------------------------

TEST_F(FoldersTest, OldFilesGoAndTheFolderWithThem) {
    writeFile(path("d/a.txt"));
    writeFile(path("d/.hidden"));
    writeFile(path("d/sub/b.txt"));
    age(path("d/a.txt"), 10);
    age(path("d/.hidden"), 10);
    age(path("d/sub/b.txt"), 30);
    EXPECT_TRUE(Folders::deleteDirAndFiles(path("d"), 7));
    EXPECT_FALSE(exists(path("d")));
}

TEST_F(FoldersTest, AYoungFileStopsTheClearingAndKeepsTheFolder) {
    writeFile(path("d/old.txt"));
    writeFile(path("d/young.txt"));
    writeFile(path("d/sub/old.txt"));
    age(path("d/old.txt"), 10);
    age(path("d/young.txt"), 6.9);
    age(path("d/sub/old.txt"), 10);
    EXPECT_FALSE(Folders::deleteDirAndFiles(path("d"), 7));
    // Subfolders are cleared first, so the stale subfolder is gone even though the folder stays.
    EXPECT_FALSE(exists(path("d/sub")));
    EXPECT_TRUE(exists(path("d/young.txt")));
    EXPECT_TRUE(exists(path("d")));
}

TEST_F(FoldersTest, AgeIsMeasuredAgainstTheGivenNow) {
    writeFile(path("d/fresh.txt"));
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_FALSE(Folders::deleteDirAndFiles(path("d"), 7, now.addDays(6)));
    EXPECT_TRUE(exists(path("d/fresh.txt")));
    EXPECT_TRUE(Folders::deleteDirAndFiles(path("d"), 7, now.addDays(8)));
    EXPECT_FALSE(exists(path("d")));
}

TEST_F(FoldersTest, NestedFoldersAreClearedDepthFirstUntilAYoungFile) {
    writeFile(path("d/a/b/c/young.txt"));
    writeFile(path("d/a/b/c/old.txt"));
    writeFile(path("d/a/b/old.txt"));
    writeFile(path("d/a/old.txt"));
    writeFile(path("d/x/y/old.txt"));
    for (const char* name : {"d/a/b/c/old.txt", "d/a/b/old.txt", "d/a/old.txt", "d/x/y/old.txt"})
        age(path(QString::fromLatin1(name)), 8);
    EXPECT_FALSE(Folders::deleteDirAndFiles(path("d"), 7));
    // The deepest folder is reached first; its young file stops everything above it.
    EXPECT_TRUE(exists(path("d/a/b/c/young.txt")));
    EXPECT_TRUE(exists(path("d/a/b/old.txt")));
    EXPECT_TRUE(exists(path("d/a/old.txt")));

    age(path("d/a/b/c/young.txt"), 8);
    EXPECT_TRUE(Folders::deleteDirAndFiles(path("d"), 7));
    EXPECT_FALSE(exists(path("d")));
}

TEST_F(FoldersTest, LimitZeroRemovesEverything) {
    writeFile(path("d/now.txt"));
    writeFile(path("d/.hidden/deep/file"));
    ASSERT_TRUE(QDir().mkpath(path("d/empty/emptier")));
    // Even a file dated in the future.
    QFile future(path("d/now.txt"));
    ASSERT_TRUE(future.open(QIODevice::ReadWrite));
    ASSERT_TRUE(future.setFileTime(QDateTime::currentDateTime().addDays(3),
                                   QFileDevice::FileModificationTime));
    future.close();
    EXPECT_TRUE(Folders::deleteDirAndFiles(path("d"), 0));
    EXPECT_FALSE(exists(path("d")));
}

TEST_F(FoldersTest, MissingFolderAndNonFolder) {
    EXPECT_TRUE(Folders::deleteDirAndFiles(path("nothing"), 0));
    writeFile(path("plain.txt"));
    EXPECT_FALSE(Folders::deleteDirAndFiles(path("plain.txt"), 0));
    EXPECT_TRUE(exists(path("plain.txt")));
}

TEST_F(FoldersTest, LinksAreRemovedButNeverFollowed) {
    writeFile(path("outside/keep.txt"));
    ASSERT_TRUE(QDir().mkpath(path("d")));
    if (!QFile::link(path("outside"), path("d/link")))
        GTEST_SKIP() << "no symbolic links here";
    EXPECT_TRUE(Folders::deleteDirAndFiles(path("d"), 0));
    EXPECT_FALSE(exists(path("d")));
    EXPECT_TRUE(exists(path("outside/keep.txt")));
}

// --- createTempDir --------------------------------------------------------------------------

class CreateTempDirTest : public FoldersTest {
protected:
    void SetUp() override {
        FoldersTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(path("prog")));
        ASSERT_TRUE(QDir().mkpath(path("sys")));
        program = path("prog/");
        systemTemp = QFileInfo(path("sys")).canonicalFilePath();
        fallback = path("fallback/base/");
    }
    QString create() { return Folders::createTempDir(program, fallback, ask, systemTemp); }

    QString program, systemTemp, fallback;
    QStringList asked;
    std::function<bool(const QString&)> ask = [this](const QString& p) {
        asked << p;
        return false;
    };
};

TEST_F(CreateTempDirTest, TwoRunsGetTwoFoldersWhileTheFirstIsInUse) {
    const QString first = create();
    EXPECT_EQ(first, systemTemp + "/Vrk12_0/");
    writeFile(first + "Comment.ini");
    const QString second = create();
    EXPECT_EQ(second, systemTemp + "/Vrk12_1/");
    EXPECT_TRUE(exists(first + "Comment.ini"));
    EXPECT_TRUE(QFileInfo(second).isDir());
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(CreateTempDirTest, AnEmptyFolderOfAnEarlierRunIsRemovedAndReused) {
    ASSERT_TRUE(QDir().mkpath(systemTemp + "/Vrk12_0"));
    EXPECT_EQ(create(), systemTemp + "/Vrk12_0/");
}

TEST_F(CreateTempDirTest, StaleFoldersGoAndTheFirstFreeNumberIsTaken) {
    writeFile(systemTemp + "/Vrk12_0/in-use.txt");
    writeFile(systemTemp + "/Vrk12_1/stale.txt");
    writeFile(systemTemp + "/Vrk12_2/stale.txt");
    age(systemTemp + "/Vrk12_1/stale.txt", 8);
    age(systemTemp + "/Vrk12_2/stale.txt", 8);
    EXPECT_EQ(create(), systemTemp + "/Vrk12_1/");
    EXPECT_TRUE(exists(systemTemp + "/Vrk12_0/in-use.txt"));
    EXPECT_FALSE(exists(systemTemp + "/Vrk12_1/stale.txt"));
    EXPECT_FALSE(exists(systemTemp + "/Vrk12_2"));
}

TEST_F(CreateTempDirTest, ASystemTempThatIsTheProgramFolderIsNotUsed) {
    systemTemp = path("prog"); // no trailing '/', the program folder has one
    EXPECT_EQ(create(), fallback + "Vrk12_0/");
    EXPECT_FALSE(exists(path("prog/Vrk12_0")));
}

TEST_F(CreateTempDirTest, AMissingSystemTempIsNotUsed) {
    systemTemp = path("no-such-folder");
    EXPECT_EQ(create(), fallback + "Vrk12_0/");
    EXPECT_FALSE(exists(systemTemp));
}

TEST_F(CreateTempDirTest, AnUncreatableBaseAsksAndCancelGivesNothing) {
    writeFile(path("blocker"));
    systemTemp = path("no-such-folder");
    fallback = path("blocker/base/");
    EXPECT_EQ(create(), QString());
    EXPECT_EQ(asked, QStringList{fallback});

    // No question to ask counts as Cancel.
    ask = nullptr;
    EXPECT_EQ(create(), QString());
}

TEST_F(CreateTempDirTest, RetryTriesAgain) {
    writeFile(path("blocker"));
    systemTemp = path("no-such-folder");
    fallback = path("blocker/base/");
    ask = [this](const QString& p) {
        asked << p;
        return asked.size() < 3;
    };
    EXPECT_EQ(create(), QString());
    EXPECT_EQ(asked.size(), 3);

    // The user clears the way and answers Retry: the second attempt succeeds.
    asked.clear();
    ask = [this](const QString& p) {
        asked << p;
        QFile::remove(path("blocker"));
        return true;
    };
    EXPECT_EQ(create(), fallback + "Vrk12_0/");
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(CreateTempDirTest, AnUncreatableRunFolderAsksWithItsPath) {
#ifdef Q_OS_LINUX
    // Nobody, root included, can make a folder in /proc.
    if (!QFileInfo(QStringLiteral("/proc")).isDir() ||
        QDir().mkdir(QStringLiteral("/proc/Vrk12_0")))
        GTEST_SKIP() << "no /proc";
    systemTemp = QStringLiteral("/proc");
    int calls = 0;
    ask = [this, &calls](const QString& p) {
        asked << p;
        return ++calls < 2;
    };
    EXPECT_EQ(create(), QString());
    EXPECT_EQ(asked, (QStringList{"/proc/Vrk12_0/", "/proc/Vrk12_0/"}));
#else
    GTEST_SKIP() << "needs a folder nobody can write to";
#endif
}

// --- documents folder and the old settings file ---------------------------------------------

TEST_F(FoldersTest, DocumentsFolderIsMadeUnderTheDocumentsBase) {
    EXPECT_EQ(Folders::documentsFolderUnder(path("docs"), path("home")),
              path("docs/Velmira/VRK-12/"));
    EXPECT_TRUE(QFileInfo(path("docs/Velmira/VRK-12")).isDir());
    // Existing already: the same answer.
    EXPECT_EQ(Folders::documentsFolderUnder(path("docs/"), path("home")),
              path("docs/Velmira/VRK-12/"));
}

TEST_F(FoldersTest, DocumentsFolderFallsBackToHome) {
    writeFile(path("blocker"));
    EXPECT_EQ(Folders::documentsFolderUnder(path("blocker/docs"), path("home")),
              path("home/Velmira/VRK-12/"));
    EXPECT_EQ(Folders::documentsFolderUnder(QString(), path("home")), path("home/Velmira/VRK-12/"));
    EXPECT_EQ(Folders::documentsFolderUnder(path("blocker/docs"), path("blocker/home")), QString());
}

TEST_F(FoldersTest, DocumentsFolderOfTheSystem) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // A home of our own, so that the test leaves nothing in the real one.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(path("home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("home/.config")));
    const QString folder = Folders::documentsFolder();
    qputenv("HOME", oldHome);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    EXPECT_EQ(folder, path("home/Documents/Velmira/VRK-12/"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
#else
    GTEST_SKIP() << "would write into the user's documents folder";
#endif
}

TEST_F(FoldersTest, ProgramFolderIsTheFolderOfThisExecutable) {
    const QString folder = Folders::programFolder();
    EXPECT_TRUE(folder.endsWith(u'/'));
#ifdef Q_OS_LINUX
    EXPECT_TRUE(QFileInfo(folder + "test_platform").isFile()) << folder.toStdString();
#endif
}

TEST_F(FoldersTest, OldSettingsAreMovedToTheDocumentsFolder) {
    writeFile(path("prog/VRK-12.ini"), "[Config]\r\nUses=5\r\n");
    ASSERT_TRUE(QDir().mkpath(path("docs")));
    Folders::migrateOldSettings(path("prog/"), path("docs/"));
    EXPECT_FALSE(exists(path("prog/VRK-12.ini")));
    EXPECT_EQ(readFile(path("docs/VRK-12.ini")), "[Config]\r\nUses=5\r\n");
}

TEST_F(FoldersTest, TheDocumentsCopyWinsAndTheOldOneIsDeleted) {
    writeFile(path("prog/VRK-12.ini"), "old");
    writeFile(path("docs/VRK-12.ini"), "new");
    Folders::migrateOldSettings(path("prog/"), path("docs/"));
    EXPECT_FALSE(exists(path("prog/VRK-12.ini")));
    EXPECT_EQ(readFile(path("docs/VRK-12.ini")), "new");
}

TEST_F(FoldersTest, ObsoleteLanguageFilesAreDeleted) {
    writeFile(path("prog/Language/English.ini"));
    writeFile(path("prog/Language/Russian.ini"));
    writeFile(path("prog/Language/Other.ini"));
    ASSERT_TRUE(QDir().mkpath(path("docs")));
    Folders::migrateOldSettings(path("prog/"), path("docs/"));
    EXPECT_FALSE(exists(path("prog/Language/English.ini")));
    EXPECT_FALSE(exists(path("prog/Language/Russian.ini")));
    EXPECT_TRUE(exists(path("prog/Language/Other.ini")));
}

TEST_F(FoldersTest, SettingsInAFolderThatIsBothAreKept) {
    writeFile(path("prog/VRK-12.ini"), "only copy");
    Folders::migrateOldSettings(path("prog/"), path("prog"));
    EXPECT_EQ(readFile(path("prog/VRK-12.ini")), "only copy");
}

} // namespace
