/*
 * Exercises the Folders functions on real files in a throwaway directory: clearing a tree by age,
 * claiming a numbered temporary folder, finding the documents folder and moving old settings.
 * Locks between copies need a second process, so the executable starts itself again with an
 * environment variable set; a static initialiser sees it, plays the other copy and exits before
 * main. AnotherCopy drives that child through its pipes: one line out with the folder's path, end
 * of input to finish. CreateTempDirTest keeps the returned TempDir objects, and so their locks, in
 * one vector; clearing it ends those runs.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <vector>

// Readable failure messages for the Qt strings compared below.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// GoogleTest finds these overloads by argument-dependent lookup, so they have to stay in the
// global namespace, where the Qt types live, and not move into the unnamed one below.
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << '"' << b.toStdString() << '"';
}

namespace {

// Makes the parent folders as well. The ASSERT macros need a void function, and a failure here
// returns from this helper only: the calling test is marked as failed but goes on.
void writeFile(const QString& path, const QByteArray& bytes = "x") {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The marker text keeps a file that cannot be opened apart from one that is empty.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// Gives a file the modification time of `days` ago.
void age(const QString& path, double days) {
    QFile file(path);
    // ReadWrite leaves the content as it is, where WriteOnly alone would truncate the file;
    // setFileTime needs the file to be open.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Fractions of a day are allowed: 6.9 days is about 596,160,000 ms. At 30 days the product is
    // 2,592,000,000, beyond a 32-bit int, hence qint64.
    const auto when = QDateTime::currentDateTime().addMSecs(-qint64(days * 24 * 3600 * 1000));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

bool exists(const QString& path) {
    return QFileInfo::exists(path);
}

// --- another copy of the program, in a process of its own ------------------------------------

// Started with VRK12_FOLDERS_TEST_COPY=<base>, this executable is another running copy as far as
// its temporary folder goes: it makes its folder under <base> as a copy does at start-up, writes
// the folder's path as its first line, and ends its run when its input closes, removing the
// folder as a copy does at exit (exit code 0 when it could). It never gets to the tests.
[[maybe_unused]] const bool runAsAnotherCopy = [] {
    // An ordinary test run leaves the variable unset, so the initialiser returns here and the
    // tests run as usual.
    const QString base = qEnvironmentVariable("VRK12_FOLDERS_TEST_COPY");
    if (base.isEmpty())
        return false;
    // The base stands in as the system's temporary folder and differs from the program folder, so
    // it is accepted. The null question means that failure gives an empty path at once. `run` owns
    // the lock and must live until the loop below has ended.
    const Folders::TempDir run =
        Folders::createTempDir(base + "/prog/", base + "/fallback/", nullptr, base);
    // Encoded as a file name because the parent decodes it with QFile::decodeName. An empty path
    // still prints a line end, so the parent gets its line in that case too.
    std::printf("%s\n", QFile::encodeName(run.path).constData());
    // Output to a pipe is buffered in full; without the flush the line would stay here while the
    // parent waits for it and this process waits for the parent.
    std::fflush(stdout);
    // The input serves only as a signal: whatever arrives is thrown away, and the end of input
    // means the parent has closed its side.
    while (std::getchar() != EOF) {
    }
    // The folder is removed explicitly because _Exit runs no destructors.
    const bool removed = !run.path.isEmpty() && Folders::removeTempDir(run.path, run.lock.get());
    // Leaves from within static initialisation, so main and GoogleTest are not reached in the
    // child.
    std::_Exit(removed ? 0 : 1);
}();

// Owns the child process and its pipes. A test either lets it end properly with exit() or cuts it
// off with kill(); if it does neither, the destructor kills the child, so a failed assertion
// leaves no process behind.
class AnotherCopy {
public:
    // Starts the copy and waits until it has made its folder under `base`.
    explicit AnotherCopy(const QString& base) {
        // Starts from the inherited environment, because a process environment set on QProcess
        // replaces the whole of it, including settings the child may need to load its libraries.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VRK12_FOLDERS_TEST_COPY", base);
        process_.setProcessEnvironment(env);
        // The link is resolved in this process and gives the path of the test executable. It
        // exists on Linux only, which is why the tests that use this class skip elsewhere.
        process_.start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(), {});
        // One read may bring only part of the line, so this goes on until a line end is there.
        // waitForReadyRead gives false on a timeout or when the child has ended, which stops the
        // loop and leaves `folder` empty.
        while (!process_.canReadLine() && process_.waitForReadyRead()) {
        }
        // trimmed drops the line end that the child printed after the path.
        folder = QFile::decodeName(process_.readLine().trimmed());
    }
    ~AnotherCopy() {
        if (process_.state() != QProcess::NotRunning)
            kill();
    }

    // Ends the run as the copy ends it at exit; true when it removed its folder.
    bool exit() {
        // Closing the channel is what the child sees as end of input; waiting without it would
        // only run into the timeout.
        process_.closeWriteChannel();
        // All three must hold: the child ended in time, did not crash, and reported with code 0
        // that the folder was removed.
        return process_.waitForFinished() && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }
    // Ends it with no chance to clean up, as a crash or a power cut does.
    void kill() {
        process_.kill();
        // Waiting also reaps the child. Until then its process id still exists, and the lock could
        // pass for one with a living owner.
        process_.waitForFinished();
    }

    QString folder; // empty when it could not be started or made none

private:
    QProcess process_;
};

// True when a running copy holds the lock of `folder`: nobody else can take it.
bool lockIsLive(const QString& folder) {
    // If the probe does get the lock, its destructor gives it up again on return, so asking about
    // a free number does not occupy it.
    QLockFile probe(Folders::tempDirLockFile(folder));
    // Zero switches off expiry by age, so only a vanished owner makes the lock stale.
    probe.setStaleLockTime(0);
    return !probe.tryLock(0);
}

class FoldersTest : public ::testing::Test {
protected:
    // Without a valid directory the paths built below would point outside the test's own area, so
    // the test must not start.
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    QString path(const QString& relative) const { return tmp.path() + u'/' + relative; }
    QTemporaryDir tmp;
};

// --- deleteDirAndFiles ----------------------------------------------------------------------

TEST_F(FoldersTest, OldFilesGoAndTheFolderWithThem) {
    writeFile(path("d/a.txt"));
    // A hidden file has to be listed as well; one left behind would keep the folder from being
    // removed.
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
    // Just under the limit of 7 days, so the comparison must not round up to whole days.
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
    // Shifting the clock instead of the file: the file is about 6 days old here and survives, and
    // about 8 days old in the second call and goes.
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
    // Only the young file and the files in the folders above it are pinned down below; nothing is
    // asserted about c/old.txt or x/y/old.txt, which a clearing that stops early may or may not
    // have reached.
    EXPECT_FALSE(Folders::deleteDirAndFiles(path("d"), 7));
    // The deepest folder is reached first; its young file stops everything above it.
    EXPECT_TRUE(exists(path("d/a/b/c/young.txt")));
    EXPECT_TRUE(exists(path("d/a/b/old.txt")));
    EXPECT_TRUE(exists(path("d/a/old.txt")));

    // With the obstacle aged past the limit, a second call finishes what the first left, so an
    // interrupted clearing can be repeated.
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
    // A date three days ahead makes the age negative, which a plain comparison with zero could
    // take for too young.
    ASSERT_TRUE(future.open(QIODevice::ReadWrite));
    ASSERT_TRUE(future.setFileTime(QDateTime::currentDateTime().addDays(3),
                                   QFileDevice::FileModificationTime));
    // Closed before the clearing because some systems refuse to delete an open file.
    future.close();
    EXPECT_TRUE(Folders::deleteDirAndFiles(path("d"), 0));
    EXPECT_FALSE(exists(path("d")));
}

TEST_F(FoldersTest, MissingFolderAndNonFolder) {
    // A folder that is not there counts as cleared already.
    EXPECT_TRUE(Folders::deleteDirAndFiles(path("nothing"), 0));
    writeFile(path("plain.txt"));
    // A plain file is refused and kept even with the limit 0, which otherwise removes everything.
    EXPECT_FALSE(Folders::deleteDirAndFiles(path("plain.txt"), 0));
    EXPECT_TRUE(exists(path("plain.txt")));
}

TEST_F(FoldersTest, LinksAreRemovedButNeverFollowed) {
    writeFile(path("outside/keep.txt"));
    ASSERT_TRUE(QDir().mkpath(path("d")));
    if (!QFile::link(path("outside"), path("d/link")))
        GTEST_SKIP() << "no symbolic links here";
    // The link itself has to go, or the folder could not be removed, while the file behind it
    // stays.
    EXPECT_TRUE(Folders::deleteDirAndFiles(path("d"), 0));
    EXPECT_FALSE(exists(path("d")));
    EXPECT_TRUE(exists(path("outside/keep.txt")));
}

// --- createTempDir --------------------------------------------------------------------------

class CreateTempDirTest : public FoldersTest {
protected:
    void SetUp() override {
        // The base class checks the temporary directory first; the paths below are built from it.
        FoldersTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(path("prog")));
        ASSERT_TRUE(QDir().mkpath(path("sys")));
        program = path("prog/");
        // Expected paths are compared as text, so symbolic links in the path are resolved here.
        // The folder must exist by now, as canonicalFilePath is empty for a missing one.
        // `fallback` is left unmade on purpose: createTempDir has to make it.
        systemTemp = QFileInfo(path("sys")).canonicalFilePath();
        fallback = path("fallback/base/");
    }
    // The folder of one more run, which goes on running (holding its lock) until the test ends.
    QString create() {
        // Storing the result is what keeps the run going: dropping the TempDir would release its
        // lock and free the number for the next call.
        runs.push_back(Folders::createTempDir(program, fallback, ask, systemTemp));
        return runs.back().path;
    }

    QString program, systemTemp, fallback;
    // Members of this class are destroyed before `tmp` in the base class, so the locks are
    // released while their directory still exists.
    std::vector<Folders::TempDir> runs;
    QStringList asked;
    // By default the question is recorded and answered with Cancel, so a test that expects no
    // question checks that `asked` is empty.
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
    // There is neither a file nor a lock here, so the age rule has nothing to hold on to and
    // number 0 is free.
    ASSERT_TRUE(QDir().mkpath(systemTemp + "/Vrk12_0"));
    EXPECT_EQ(create(), systemTemp + "/Vrk12_0/");
}

TEST_F(CreateTempDirTest, StaleFoldersGoAndTheFirstFreeNumberIsTaken) {
    writeFile(systemTemp + "/Vrk12_0/in-use.txt");
    writeFile(systemTemp + "/Vrk12_1/stale.txt");
    writeFile(systemTemp + "/Vrk12_2/stale.txt");
    age(systemTemp + "/Vrk12_1/stale.txt", 8);
    age(systemTemp + "/Vrk12_2/stale.txt", 8);
    // The sweep covers more than the number taken: 0 has a young file and stays, 1 is the lowest
    // number freed, and 2 is removed too although it is not needed.
    EXPECT_EQ(create(), systemTemp + "/Vrk12_1/");
    EXPECT_TRUE(exists(systemTemp + "/Vrk12_0/in-use.txt"));
    EXPECT_FALSE(exists(systemTemp + "/Vrk12_1/stale.txt"));
    EXPECT_FALSE(exists(systemTemp + "/Vrk12_2"));
}

TEST_F(CreateTempDirTest, ASystemTempThatIsTheProgramFolderIsNotUsed) {
    systemTemp = path("prog"); // no trailing '/', the program folder has one
    // The comparison has to ignore the final slash. The fallback does not exist beforehand, so
    // this also shows that its parents are made.
    EXPECT_EQ(create(), fallback + "Vrk12_0/");
    EXPECT_FALSE(exists(path("prog/Vrk12_0")));
}

TEST_F(CreateTempDirTest, AMissingSystemTempIsNotUsed) {
    systemTemp = path("no-such-folder");
    EXPECT_EQ(create(), fallback + "Vrk12_0/");
    // A missing system folder is passed over, not created.
    EXPECT_FALSE(exists(systemTemp));
}

TEST_F(CreateTempDirTest, AnUncreatableBaseAsksAndCancelGivesNothing) {
    // A plain file where a folder is needed makes creation fail for any user, root included.
    writeFile(path("blocker"));
    systemTemp = path("no-such-folder");
    fallback = path("blocker/base/");
    EXPECT_EQ(create(), QString());
    // One question, naming the base folder that could not be made and not a numbered folder in it.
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
        // Answers Retry while one or two questions have been asked and Cancel at the third, so
        // three attempts give three questions.
        return asked.size() < 3;
    };
    EXPECT_EQ(create(), QString());
    EXPECT_EQ(asked.size(), 3);

    // The user clears the way and answers Retry: the second attempt succeeds.
    asked.clear();
    ask = [this](const QString& p) {
        asked << p;
        // Clearing the way inside the question shows that the next attempt looks at the disk
        // afresh.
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
    // The base exists here, but nothing can be made in it, so the failure comes one step later
    // than with a blocked base.
    systemTemp = QStringLiteral("/proc");
    int calls = 0;
    ask = [this, &calls](const QString& p) {
        asked << p;
        // The first answer is Retry, the second Cancel.
        return ++calls < 2;
    };
    EXPECT_EQ(create(), QString());
    // The same path twice: a failed attempt does not move on to number 1, nor to the fallback.
    EXPECT_EQ(asked, (QStringList{"/proc/Vrk12_0/", "/proc/Vrk12_0/"}));
#else
    GTEST_SKIP() << "needs a folder nobody can write to";
#endif
}

// --- the folders of running copies ---------------------------------------------------------

// Who holds the lock of the folder an earlier run left.
enum class Owner { Nobody, Gone, ThisProcess, AnotherProcess };

struct EarlierFolder {
    const char* name;
    Owner owner;
    double contentDays; // age of its one file; negative: the folder is empty
    bool cleared;       // what the next start does with it
};

TEST_F(CreateTempDirTest, AnEarlierFolderIsClearedOnlyWhenItsOwnerIsGone) {
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "starts this executable again through /proc/self/exe";
#endif
    // Without a living owner the age of the content decides: empty or 8 days old is cleared, 1 day
    // old is kept. A living owner overrides this, in this process as in another, even for an empty
    // folder.
    const EarlierFolder cases[] = {
        {"no lock, empty", Owner::Nobody, -1, true},
        {"no lock, stale file", Owner::Nobody, 8, true},
        {"no lock, young file", Owner::Nobody, 1, false},
        {"owner gone, empty", Owner::Gone, -1, true},
        {"owner gone, stale file", Owner::Gone, 8, true},
        {"owner gone, young file", Owner::Gone, 1, false},
        {"this process, empty", Owner::ThisProcess, -1, false},
        {"this process, stale file", Owner::ThisProcess, 8, false},
        {"another process, empty", Owner::AnotherProcess, -1, false},
        {"another process, stale file", Owner::AnotherProcess, 8, false},
    };
    int number = 0;
    for (const EarlierFolder& c : cases) {
        SCOPED_TRACE(c.name);
        // A base of its own for each row, so folders and locks left by earlier rows do not change
        // the numbering.
        const QString base = path(QStringLiteral("case%1").arg(number++));
        ASSERT_TRUE(QDir().mkpath(base));
        systemTemp = QFileInfo(base).canonicalFilePath();
        const QString earlier = systemTemp + "/Vrk12_0/";

        std::unique_ptr<AnotherCopy> other;
        // Ends the runs of the row before, whose locks this process would otherwise go on holding.
        runs.clear();
        switch (c.owner) {
        case Owner::Nobody:
            ASSERT_TRUE(QDir().mkpath(earlier));
            break;
        case Owner::Gone:
        case Owner::AnotherProcess:
            // Both owners begin the same way, as a living copy that takes number 0; for Gone it is
            // killed further down, once the content is in place.
            other = std::make_unique<AnotherCopy>(systemTemp);
            ASSERT_EQ(other->folder, earlier);
            break;
        case Owner::ThisProcess:
            ASSERT_EQ(create(), earlier);
            break;
        }
        if (c.contentDays >= 0) {
            writeFile(earlier + "Comment.ini", "[Comment]\r\n1=kept\r\n");
            // Set after writing, since writing gives the file the current time.
            age(earlier + "Comment.ini", c.contentDays);
        }
        // Killed rather than ended with exit(), which would remove the folder and leave nothing to
        // decide about.
        if (c.owner == Owner::Gone)
            other->kill();

        const QString next = create();
        if (c.cleared) {
            EXPECT_EQ(next, earlier);
            EXPECT_FALSE(exists(earlier + "Comment.ini"));
        } else {
            // The kept folder still occupies number 0, so the new run gets the next one.
            EXPECT_EQ(next, systemTemp + "/Vrk12_1/");
            EXPECT_TRUE(QFileInfo(earlier).isDir());
            if (c.contentDays >= 0) {
                EXPECT_EQ(readFile(earlier + "Comment.ini"), "[Comment]\r\n1=kept\r\n");
            }
        }
        // Whatever happened to the earlier folder, the new run must hold its own lock.
        EXPECT_TRUE(lockIsLive(next));
        if (c.owner == Owner::ThisProcess || c.owner == Owner::AnotherProcess) {
            // Looking at the earlier folder must not have taken or removed its owner's lock.
            EXPECT_TRUE(lockIsLive(earlier));
        }
        EXPECT_TRUE(asked.isEmpty());
    }
}

TEST_F(CreateTempDirTest, ANumberWhoseLockIsTakenIsNotChosen) {
    // A copy that has taken its number but not made its folder yet.
    QLockFile starting(Folders::tempDirLockFile(systemTemp + "/Vrk12_0/"));
    // The lock exists without a folder, the state between the two steps of a start.
    ASSERT_TRUE(starting.tryLock(0));
    EXPECT_EQ(create(), systemTemp + "/Vrk12_1/");
    // The number is skipped without making the folder that the other copy is about to make.
    EXPECT_FALSE(exists(systemTemp + "/Vrk12_0"));
    starting.unlock();
    // With the lock released, the lowest number is taken again although 1 is in use by now.
    EXPECT_EQ(create(), systemTemp + "/Vrk12_0/");
}

TEST_F(CreateTempDirTest, ALockFileThatNamesNoOwnerCountsOnlyUntilTheAgeRule) {
    // Cut short by a power cut: the lock file is there, its owner's name is not.
    struct Case {
        const char* name;
        double lockDays;
        bool cleared;
    };
    for (const Case c : {Case{"young", 1, false}, Case{"older than the age rule", 8, true}}) {
        SCOPED_TRACE(c.name);
        runs.clear();
        // The age doubles as a folder name, /1/ and /8/, which gives each row its own base.
        const QString earlier = systemTemp + QStringLiteral("/%1/Vrk12_0/").arg(c.lockDays);
        writeFile(earlier + "old.txt");
        // The content is old enough to go in both rows, so only the age of the lock file makes the
        // difference.
        age(earlier + "old.txt", 10);
        writeFile(Folders::tempDirLockFile(earlier), "");
        age(Folders::tempDirLockFile(earlier), c.lockDays);

        // Goes up from the numbered folder to its base, which exists since writeFile made it, and
        // resolves links so that the result can be compared as text.
        const QString base = QFileInfo(earlier + "..").canonicalFilePath();
        runs.push_back(Folders::createTempDir(program, fallback, ask, base));
        EXPECT_EQ(runs.back().path, base + (c.cleared ? "/Vrk12_0/" : "/Vrk12_1/"));
        EXPECT_EQ(exists(earlier + "old.txt"), !c.cleared);
    }
}

TEST_F(CreateTempDirTest, TheLockOfACopyThatIsGoneIsTakenOver) {
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "starts this executable again through /proc/self/exe";
#endif
    AnotherCopy crashed(systemTemp);
    ASSERT_EQ(crashed.folder, systemTemp + "/Vrk12_0/");
    crashed.kill();
    // Killing leaves the lock file behind, still naming the dead process.
    ASSERT_TRUE(exists(Folders::tempDirLockFile(crashed.folder)));
    // rmdir removes only an empty folder, which this is, as the child writes nothing into it.
    ASSERT_TRUE(QDir().rmdir(crashed.folder)); // swept away by the system
    EXPECT_EQ(create(), systemTemp + "/Vrk12_0/");
    qint64 pid = 0;
    QLockFile lock(Folders::tempDirLockFile(runs.back().path));
    // Reads the owner from the file without taking the lock; finding our own id proves that the
    // dead owner's entry was replaced and not just ignored.
    ASSERT_TRUE(lock.getLockInfo(&pid, nullptr, nullptr));
    EXPECT_EQ(pid, QCoreApplication::applicationPid());
}

TEST_F(CreateTempDirTest, TheEndOfARunRemovesItsFolderAndThenReleasesItsLock) {
    const QString mine = create();
    ASSERT_EQ(mine, systemTemp + "/Vrk12_0/");
    // Both files are brand new, so the removal at the end of a run cannot be following the age
    // rule.
    writeFile(mine + "Comment.ini");
    writeFile(mine + "Undo/1.undo");
    EXPECT_EQ(Folders::tempDirLockFile(mine), systemTemp + "/Vrk12_0.lock");
    EXPECT_TRUE(lockIsLive(mine));

    // Passing the lock lets the call release it after the folder is gone; released earlier,
    // another start could claim the number while files are still being deleted.
    EXPECT_TRUE(Folders::removeTempDir(mine, runs.back().lock.get()));
    EXPECT_FALSE(exists(mine));
    EXPECT_FALSE(exists(Folders::tempDirLockFile(mine)));
    // The probe succeeds here and gives the lock up again, so number 0 is free for the next call.
    EXPECT_FALSE(lockIsLive(mine));
    // The next start takes the number again.
    EXPECT_EQ(create(), mine);
}

TEST_F(CreateTempDirTest, AnotherCopyEndsItsRunWithoutTouchingOurs) {
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "starts this executable again through /proc/self/exe";
#endif
    const QString mine = create();
    ASSERT_EQ(mine, systemTemp + "/Vrk12_0/");
    writeFile(mine + "Comment.ini", "ours");
    AnotherCopy other(systemTemp);
    // Started after our own run, so it finds number 0 locked and takes 1.
    ASSERT_EQ(other.folder, systemTemp + "/Vrk12_1/");
    EXPECT_TRUE(lockIsLive(other.folder));

    // The other copy clears up after itself in a base it shares with us; the checks below tell its
    // folder from ours.
    EXPECT_TRUE(other.exit());
    EXPECT_FALSE(exists(other.folder));
    EXPECT_FALSE(exists(Folders::tempDirLockFile(other.folder)));
    EXPECT_EQ(readFile(mine + "Comment.ini"), "ours");
    EXPECT_TRUE(lockIsLive(mine));
}

// --- documents folder and the old settings file ---------------------------------------------

TEST_F(FoldersTest, DocumentsFolderIsMadeUnderTheDocumentsBase) {
    EXPECT_EQ(Folders::documentsFolderUnder(path("docs"), path("home")),
              path("docs/Velmira/VRK-12/"));
    // The call makes the whole chain of folders, including the base, which did not exist.
    EXPECT_TRUE(QFileInfo(path("docs/Velmira/VRK-12")).isDir());
    // Existing already: the same answer.
    EXPECT_EQ(Folders::documentsFolderUnder(path("docs/"), path("home")),
              path("docs/Velmira/VRK-12/"));
}

TEST_F(FoldersTest, DocumentsFolderFallsBackToHome) {
    writeFile(path("blocker"));
    // The blocker is a plain file, so no folder can be made below it and the second argument is
    // used.
    EXPECT_EQ(Folders::documentsFolderUnder(path("blocker/docs"), path("home")),
              path("home/Velmira/VRK-12/"));
    EXPECT_EQ(Folders::documentsFolderUnder(QString(), path("home")), path("home/Velmira/VRK-12/"));
    // With neither base usable the answer is an empty string, which callers have to expect.
    EXPECT_EQ(Folders::documentsFolderUnder(path("blocker/docs"), path("blocker/home")), QString());
}

TEST_F(FoldersTest, DocumentsFolderOfTheSystem) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // A home of our own, so that the test leaves nothing in the real one.
    const QByteArray oldHome = qgetenv("HOME");
    // Redirected together with HOME because Qt reads the user's folder names from the
    // configuration directory, and a setting there could point to the real documents folder.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(path("home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("home/.config")));
    const QString folder = Folders::documentsFolder();
    // The environment is restored before the first check, so a failure cannot leave later tests
    // with the wrong home.
    qputenv("HOME", oldHome);
    // A null value means the variable was not set, and it is then removed instead of being set to
    // an empty text.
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
    // Ties the test to the executable's file name; renaming the target needs a change here.
    EXPECT_TRUE(QFileInfo(folder + "test_platform").isFile()) << folder.toStdString();
#endif
}

TEST_F(FoldersTest, OldSettingsAreMovedToTheDocumentsFolder) {
    writeFile(path("prog/VRK-12.ini"), "[Config]\r\nUses=5\r\n");
    ASSERT_TRUE(QDir().mkpath(path("docs")));
    // The content arrives byte for byte under the same file name, and the old file is gone
    // afterwards.
    Folders::migrateOldSettings(path("prog/"), path("docs/"));
    EXPECT_FALSE(exists(path("prog/VRK-12.ini")));
    EXPECT_EQ(readFile(path("docs/VRK-12.ini")), "[Config]\r\nUses=5\r\n");
}

TEST_F(FoldersTest, TheDocumentsCopyWinsAndTheOldOneIsDeleted) {
    writeFile(path("prog/VRK-12.ini"), "old");
    writeFile(path("docs/VRK-12.ini"), "new");
    Folders::migrateOldSettings(path("prog/"), path("docs/"));
    EXPECT_FALSE(exists(path("prog/VRK-12.ini")));
    // The old file is dropped without being merged or copied over the newer settings.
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
    // Only the two named files are deleted, not the folder's other content.
    EXPECT_TRUE(exists(path("prog/Language/Other.ini")));
}

TEST_F(FoldersTest, SettingsInAFolderThatIsBothAreKept) {
    writeFile(path("prog/VRK-12.ini"), "only copy");
    // The same folder, once with a final slash and once without. Compared as plain text they would
    // differ, and the rule that the documents copy wins would then delete the only copy.
    Folders::migrateOldSettings(path("prog/"), path("prog"));
    EXPECT_EQ(readFile(path("prog/VRK-12.ini")), "only copy");
}

} // namespace
