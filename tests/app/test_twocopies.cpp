// Two copies of the program running at once, each a process of its own. This test process is the
// first copy (a main window in folders of its own, see appfixture.h); the second copy is started
// beside it with the same system temporary folder. The field fault this guards against: the
// second copy's start-up cleared the first copy's still empty temporary folder and took it over,
// both then wrote the same comment file, and the second copy's exit deleted it under the first.

#include "support/appfixture.h"

#include "app/common/dialogs.h"
#include "app/mainwindow/formmain.h"
#include "app/mainwindow/resultgrids.h"
#include "platform/folders.h"
#include "platform/inifile.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString programPath() {
#ifdef VRK12_PROGRAM
    return QStringLiteral(VRK12_PROGRAM);
#else
    // The build puts the program at the top of the build folder, the app tests two levels down.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../../vrk12"));
#endif
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool lockIsLive(const QString& folder) {
    QLockFile probe(Folders::tempDirLockFile(folder));
    probe.setStaleLockTime(0);
    return !probe.tryLock(0);
}

// The file-system identity of a folder: a folder removed and made again under the same name is
// another one, even where the system gives it the same inode number.
QString identity(const QString& folder) {
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return {};
    return QStringLiteral("%1 %2.%3")
        .arg(st.st_ino)
        .arg(qint64(st.st_ctim.tv_sec))
        .arg(qint64(st.st_ctim.tv_nsec));
}

// A temporary folder under `base` other than the first copy's own (same name and identity);
// empty while there is none.
QString otherFolder(const QString& base, const QString& firstFolder, const QString& firstIdentity) {
    QDirIterator it(base, {QStringLiteral("Vrk12_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString folder = it.next() + u'/';
        if (folder != firstFolder || identity(folder) != firstIdentity)
            return folder;
    }
    return {};
}

// The process that holds the lock of `folder`, 0 when none does.
qint64 lockOwner(const QString& folder) {
    qint64 pid = 0;
    QLockFile lock(Folders::tempDirLockFile(folder));
    return lock.getLockInfo(&pid, nullptr, nullptr) ? pid : 0;
}

} // namespace

class TestTwoCopies : public QObject {
    Q_OBJECT

private slots:
    void init() { Dialogs::clearLog(); }
    void cleanup() {
        QVERIFY2(!Dialogs::answersPending(), "an answer was queued but not asked for");
    }

    // On its very first start the program asks for the language in a window of its own; the
    // end of the session (SIGTERM) must still end it, as it does once the window is up.
    void aFirstStartWaitingForTheLanguageEndsOnSigterm() {
        AppFixture f;
        QVERIFY(QDir().mkpath(f.path("home")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", f.path("tmp"));
        env.insert("HOME", f.path("home"));
        env.insert("XDG_CONFIG_HOME", f.path("home/.config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess program;
        program.setProgram(programPath());
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start();
        QVERIFY(program.waitForStarted());
        const auto end = qScopeGuard([&] {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished();
            }
        });
        // Its temporary folder is made before the question.
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(f.path("tmp/Vrk12_0")); }, 60000));
        QTest::qWait(500);
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY2(program.waitForFinished(20000), "the program did not end on SIGTERM");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(f.path("tmp/Vrk12_0")));
    }

    // The second copy is the program vrk12 itself, told to end by SIGTERM as the session does at
    // its end (it then closes as its close button would).
    void theFirstCopysCommentsOutliveTheSecondCopy() {
        AppFixture f;
        const QString project = f.synthProject("site.vrk12", 30, 6);
        f.writeSettings({{"Config", "LangId", "Eng"}});
        auto first = f.start();
        const QString base = QFileInfo(f.path("tmp")).canonicalFilePath();
        const QString firstFolder = first->TempFolder;
        QCOMPARE(firstFolder, base + "/Vrk12_0/");
        // The first copy has written nothing yet: its folder is empty.
        QVERIFY(QDir(firstFolder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

        // The second copy: same system temporary folder, settings of its own (English, so that
        // no first-start language question waits for a person).
        IniFile secondSettings(f.path("home/Documents/Velmira/VRK-12/VRK-12.ini"));
        QVERIFY(QDir().mkpath(f.path("home/Documents/Velmira/VRK-12")));
        secondSettings.writeString("Config", "LangId", "Eng");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", f.path("tmp"));
        env.insert("HOME", f.path("home"));
        env.insert("XDG_CONFIG_HOME", f.path("home/.config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess second;
        QVERIFY2(QFileInfo(programPath()).isExecutable(),
                 qPrintable("the program is not built: " + programPath()));
        second.setProgram(programPath());
        second.setProcessEnvironment(env);
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start();
        QVERIFY(second.waitForStarted());
        const auto endSecond = qScopeGuard([&] {
            if (second.state() != QProcess::NotRunning) {
                second.kill();
                second.waitForFinished();
            }
        });

        // The second copy makes its folder after its start-up clean-up, so that is over once
        // a folder other than the first copy's appears (or the first copy's is made anew).
        const QString firstIdentity = identity(firstFolder);
        QString secondFolder;
        QVERIFY(QTest::qWaitFor(
            [&] {
                secondFolder = otherFolder(base, firstFolder, firstIdentity);
                return !secondFolder.isEmpty();
            },
            60000));
        QCOMPARE(secondFolder, base + "/Vrk12_1/");
        QCOMPARE(lockOwner(secondFolder), second.processId());
        QCOMPARE(identity(firstFolder), firstIdentity);
        QCOMPARE(lockOwner(firstFolder), QCoreApplication::applicationPid());

        // Now the first copy opens a project and writes a comment.
        Dialogs::queueFileName(project);
        first->AOpen->trigger();
        QCOMPARE(first->projectFileName(), project);
        first->StringGrid1->setCurrentGridRow(3);
        first->MemoComment->setPlainText("dense sand, kept by the first copy");
        first->TimerWriteCommentTimer();
        const QString commentFile = first->document().commentFileName();
        QCOMPARE(commentFile, firstFolder + "Comment.ini");
        const QByteArray comments = readFile(commentFile);
        QVERIFY(comments.size() > 0 && comments != "<unreadable>");

        second.terminate();
        QVERIFY(second.waitForFinished());
        // Its exit removed its own folder and released its lock, and nothing else.
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(secondFolder));
        QVERIFY(!QFileInfo::exists(Folders::tempDirLockFile(secondFolder)));

        // The first copy's comments are where it left them: the file and the comment box.
        QCOMPARE(readFile(commentFile), comments);
        first->StringGrid1->setCurrentGridRow(2);
        first->StringGrid1->setCurrentGridRow(3);
        QCOMPARE(first->MemoComment->toPlainText(), QString("dense sand, kept by the first copy"));
        QVERIFY(lockIsLive(firstFolder));

        // The second copy's number is free again; the first copy's folder is still in use.
        auto third = f.start();
        QCOMPARE(third->TempFolder, secondFolder);
        QVERIFY(lockIsLive(secondFolder));
        QCOMPARE(readFile(commentFile), comments);

        // Each exit removes its own folder and lock.
        third->AExitExecute();
        QVERIFY(!QFileInfo::exists(secondFolder));
        QCOMPARE(readFile(commentFile), comments);
        first->AExitExecute();
        QVERIFY(!QFileInfo::exists(firstFolder));
        for (const QString& folder : {firstFolder, secondFolder})
            QVERIFY(!QFileInfo::exists(Folders::tempDirLockFile(folder)));
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    TestTwoCopies test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_twocopies.moc"
