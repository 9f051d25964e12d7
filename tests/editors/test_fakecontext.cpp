// The tool windows against a fake WindowContext, with no main window: what they take from the
// context (its project, its settings, its documents folder, its lock) and what they tell it.

#include "support/fakecontext.h"

#include "app/common/dialogs.h"
#include "app/editors/formobjects.h"
#include "app/editors/instrumentaction.h"
#include "app/editors/tablegrid.h"
#include "i18n/messages.h"
#include "usb/events.h"
#include "usb/tablefiles.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <memory>

class TestFakeContext : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeContext> c;

    // A names file with soil name 5 (Russian) `soil` and object name 9 (English) `object`, each
    // with the leading blank the instrument's names have.
    QString namesFile(const QString& soil, const QString& object) {
        TableFiles::NameTexts soils{}, objects{};
        soils[0][0] = u' ' + soil;
        objects[4][1] = u' ' + object;
        uint8_t soilTable[NameTableSize], objectTable[NameTableSize];
        TableFiles::namesToTable(soils, soilTable);
        TableFiles::namesToTable(objects, objectTable);
        const QString path = c->dir.filePath(QStringLiteral("Documents/names.NamesVrk"));
        if (!TableFiles::writeFileAtomically(path,
                                             TableFiles::namesFileBytes(soilTable, objectTable)))
            return {};
        return path;
    }

    // The names editor on the fake context, after its first (instrument-less) read attempt.
    TfrmObjects* openNames() {
        auto* e = new TfrmObjects(*c);
        e->show();
        QTest::qWait(200);
        return e;
    }

private slots:
    void init() {
        c = std::make_unique<FakeContext>();
        LanguageFlag = LangEnglish;
        namesEditorState() = {};
        Dialogs::clearLog();
    }
    void cleanup() {
        delete TfrmObjects::instance();
        c.reset();
    }

    // "From file" puts the names into the context's project, says so through the context and
    // remembers the folder in the context's settings file.
    void namesFromFileGoIntoTheContextsProject() {
        const QString path = namesFile(QStringLiteral("Суглинок"), QStringLiteral("Road M-4"));
        QVERIFY(!path.isEmpty());
        TfrmObjects* e = openNames();
        QCOMPARE(e->parentWidget(), c->window());
        Dialogs::queueFileName(path);
        e->btnFromFile->click();

        const TableFiles::NameTexts soils =
            TableFiles::namesFromTable(c->project.archive().SoilNames);
        const TableFiles::NameTexts objects =
            TableFiles::namesFromTable(c->project.archive().ObjectNames);
        QCOMPARE(soils[0][0], QStringLiteral(" Суглинок"));
        QCOMPARE(objects[4][1], QStringLiteral(" Road M-4"));
        QCOMPARE(e->StringGridSoils->cellText(1, 1), QStringLiteral(" Суглинок"));
        QVERIFY(c->recording.calls.contains("status:" + Msg(MsgId::NamesReadFromFile) + path));
        // The file dialog started in the context's documents folder, and the folder of the
        // chosen file is what the next one starts in.
        QCOMPARE(Dialogs::fileDialogCalls().value(0).folder, c->documentsFolder());
        QCOMPARE(
            c->settingsFile.readString(QStringLiteral("Config"), QStringLiteral("LastReadPath")),
            c->documentsFolder());
    }

    // While another action holds the project, the editor leaves it alone: no dialog, no names.
    void aLockedProjectIsLeftAlone() {
        const QString path = namesFile(QStringLiteral("Песок"), QStringLiteral("Bridge"));
        TfrmObjects* e = openNames();
        uint8_t before[NameTableSize];
        std::memcpy(before, c->project.archive().SoilNames, NameTableSize);
        {
            ProjectLock::Hold hold(c->lock);
            Dialogs::queueFileName(path);
            e->btnFromFile->click();
            QVERIFY(Dialogs::fileDialogCalls().isEmpty());
            QCOMPARE(std::memcmp(before, c->project.archive().SoilNames, NameTableSize), 0);
        }
        Dialogs::clearLog();
        e->btnFromFile->click();
        QCOMPARE(TableFiles::namesFromTable(c->project.archive().SoilNames)[0][0],
                 QStringLiteral(" Песок"));
    }

    // An instrument action starts only on a free project that is not closing, holds the lock
    // while it runs, and once a close is pending runs no further command.
    void instrumentActionsFollowTheContextsLock() {
        // A plugged-in instrument with nothing under way, as far as the busy mark can tell.
        UsbEvents().CreateMyEvents();
        DeviceConnected = true;
        struct Unplug {
            ~Unplug() {
                DeviceConnected = false;
                UsbEvents().CloseMyEvents();
            }
        } unplug;
        QSignalSpy changes(&c->lock, &ProjectLock::lockedChanged);
        {
            ProjectLock::Hold other(c->lock);
            InstrumentAction refused(*c);
            QVERIFY(!refused.started());
        }
        {
            InstrumentAction action(*c);
            QVERIFY(action.started());
            QVERIFY(c->lock.locked());
            c->lock.setClosePending(true);
            QCOMPARE(action.runner()(nullptr), -1);
        }
        QVERIFY(!c->lock.locked());
        QVERIFY(!UsbEvents().USBThreadBusyEvent->isSet());
        // Each hold of a free lock: taken and given back, twice.
        QCOMPARE(changes.count(), 4);
        c->lock.setClosePending(false);
        InstrumentAction again(*c);
        QVERIFY(again.started());
    }
};

QTEST_MAIN(TestFakeContext)
#include "test_fakecontext.moc"
