// The Library window over a library in a temporary SQLite file: the rows its filter fields give
// are the rows the library gives for the same filter, a click on a column head sorts the shown
// texts, the statistics strip shows lotStatistics of the filtered rows, a double-click or Enter
// opens the series' project through the window context, the CSV export reads back as the
// table, and no password ever reaches the settings file.

#include "support/appfixture.h"
#include "support/fakecontext.h"

#include "app/common/accesskeys.h"
#include "app/common/dialogs.h"
#include "app/library/libraryautoadd.h"
#include "app/library/libraryexport.h"
#include "app/library/librarymodel.h"
#include "app/library/librarysettings.h"
#include "app/library/librarywindow.h"
#include "app/mainwindow/resultgrids.h"
#include "i18n/messages.h"
#include "library/library.h"
#include "model/acceptance.h"
#include "model/comments.h"
#include "model/model.h"
#include "model/projectfile.h"
#include "model/synth.h"
#include "platform/inifile.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// A comment whose quotes, percent sign, underscore and semicolon must match literally, and
// one that only a wildcard reading of it would match.
const QString LiteralComment = QStringLiteral("50% \"wet\"; clay_1");
// Read as an SQL LIKE pattern, the literal comment would match this text too: its percent sign
// would take " or more" and its underscore the X. The first project carries the literal one and
// the second project this one, so a filter that does not escape wildcards finds two series instead
// of one.
const QString WildcardBait = QStringLiteral("50 or more \"wet\"; clayX1");

// Turns a number written with a point into what a user of the current locale would type: "0.9"
// becomes "0,9" where the decimal sign is a comma and stays as it is where it is a point.
QString localNumber(QString text) {
    return text.replace(u'.', QLocale().decimalPoint());
}

// The way back from a shown cell to a number, through the C locale once the local decimal sign is
// a point again. A text that is no number, such as the "---" of a missing value, gives NaN, which
// the sorting test leaves out.
double shownNumber(QString text) {
    text.replace(QLocale().decimalPoint(), QStringLiteral("."));
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    return ok ? v : std::numeric_limits<double>::quiet_NaN();
}

// RFC 4180 fields of a whole file.
QList<QStringList> readCsv(const QString& text, QChar separator) {
    // One pass with a single state, inside or outside quotes. Inside them separators and line
    // breaks are data and a doubled quote stands for one, so with a semicolon as separator the
    // line "a""b";c gives the fields a"b and c. A line is stored when its CR LF is reached, so
    // text after the last CR LF is dropped: a caller that counts lines also checks that the last
    // one was ended. A CR or LF standing alone outside quotes is taken as part of the field.
    QList<QStringList> lines;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == separator) {
            fields << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            fields << field;
            field.clear();
            lines << fields;
            fields.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return lines;
}

// Builds the comment bytes that go into a project file. The generated comments are loaded first
// and the extra ones are put in afterwards, so a known text stands at its key whatever the
// generator made for it. Without requirements nothing about acceptance is added here.
QByteArray commentsWith(const Archive& a, uint64_t seed, const QList<QPair<int, QString>>& extra,
                        const std::optional<AcceptanceRequirements>& r = std::nullopt) {
    IniFile store;
    store.loadFromBytes(synthesizeComments(a, seed));
    for (const auto& [k, text] : extra)
        putComment(a, store, k, text);
    if (r)
        writeRequirements(store, *r);
    return store.toBytes();
}

// Types `text` into a field key by key, as a keyboard of any layout would (Qt Test's own
// typing takes Latin-1 only).
void typeInto(QWidget* field, const QString& text) {
    // The events carry key code 0 and the character as their text, so they reach fields that read
    // the text of a key press, not code that looks at key codes. They go straight to the field and
    // leave the focus where it was, which matters to a caller that presses Enter next.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &release);
    }
}

// Lets closed windows really go. Objects given to deleteLater wait for a DeferredDelete event,
// which processEvents does not deliver by itself, so it is sent explicitly. One round can post new
// events, for example a destructor that schedules more work, hence three rounds.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace

// The tests share one context, with its settings file, and one SQLite library, both made in
// initTestCase. Each window is built from the context and finds its library through the Url
// setting, so a test that points Url elsewhere writes the shared one back at its end. Slots run in
// the order they are declared: what addFolderAddsInTheBackgroundAndCancelKeepsWhatIsDone puts into
// the library is there for the tests below it. Those that need the real main window make their own
// AppFixture and use neither the shared settings nor the shared library.
class TestLibraryWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeContext> context;
    // The shared library's address as the Url setting holds it, kept so that tests can restore the
    // setting.
    QString url;
    // Project files in the order they were written: 0 and 1 lie in the folder itself, 2 in its
    // subfolder "sub".
    QStringList projects;
    // The test's own connection to the shared library. The window is not given it, so what is read
    // here is an independent answer to compare the window's table with.
    Library::Database db;

    // The Url setting has to be in place before this call, as the context is all the window gets.
    // The caller holds a bare pointer: the window goes by close() followed by settle(), and
    // cleanup() does that for a test which leaves its window open.
    TfrmLibrary* openWindow() {
        auto* w = new TfrmLibrary(*context);
        w->show();
        return w;
    }

    // Every row of the window's table as texts.
    static QList<QStringList> shownRows(const TfrmLibrary* w) {
        QList<QStringList> rows;
        for (int r = 0; r < w->model()->rowCount(); ++r)
            rows << w->model()->texts(r);
        return rows;
    }

    // The expected side of the filter test. The rows are turned into texts by the same function
    // and in the same LanguageFlag as the table's, so the two lists can be compared cell by cell.
    // A query error is printed and gives an empty list, which the caller refuses instead of
    // comparing.
    QList<QStringList> apiRows(const Library::LibraryFilter& f) {
        Library::Query q;
        q.filter = f;
        q.limit = 0;
        Library::Error e;
        QList<QStringList> rows;
        for (const Library::SeriesRow& r : db.query(q, &e))
            rows << LibraryTableModel::texts(r, LanguageFlag);
        if (e)
            qWarning() << e.en;
        return rows;
    }

    // The whole library without a filter, from which the filter test picks values that are known
    // to occur.
    std::vector<Library::SeriesRow> everything() {
        Library::Query q;
        q.limit = 0;
        return db.query(q);
    }

private slots:
    // Dialogs answer from queued replies from here on, so no test stops at a real one. Quitting
    // with the last window is turned off because nearly all tests close their only window and the
    // application has to live on for the next one.
    void initTestCase() {
        Dialogs::setNonInteractive(true);
        QGuiApplication::setQuitOnLastWindowClosed(false);
        LanguageFlag = LangRussian;
        context = std::make_unique<FakeContext>();
        url = QStringLiteral("sqlite:") + context->dir.filePath(QStringLiteral("library.sqlite"));
        context->settingsFile.writeString("Library", "Url", url);
        QDir().mkpath(context->dir.filePath("projects/sub"));
        // These limits go into the first project alone. A minimum Evd of 45 gives the verdict
        // filter some failing series to find, while the other two projects get no requirements.
        AcceptanceRequirements limits;
        limits.evdMin = 45.0;
        for (int p = 0; p < 3; ++p) {
            auto a = std::make_unique<Archive>();
            // A seed of its own for each project (11, 12, 13) makes their series differ. With
            // equal content they would count as copies, and a copy adds no series to the library.
            synthesizeArchive(*a, 300, 11 + uint64_t(p));
            QList<QPair<int, QString>> extra;
            if (p == 0)
                extra << qMakePair(0, LiteralComment);
            if (p == 1)
                extra << qMakePair(1, WildcardBait);
            const QString file = context->dir.filePath(
                QString::fromLatin1(p == 2 ? "projects/sub/site%1.vrk12" : "projects/site%1.vrk12")
                    .arg(p));
            QVERIFY(writeProjectFile(file, *a,
                                     commentsWith(*a, 11 + uint64_t(p), extra,
                                                  p == 0 ? std::optional(limits) : std::nullopt)));
            projects << file;
        }
        // open() returns an error object that is false when all went well, hence the negation.
        // Then just the parent folder is passed on, so the count of three files also shows that
        // the subfolder is searched.
        QVERIFY(!db.open(url));
        const Library::FolderAddResult added =
            db.addPaths({context->dir.filePath(QStringLiteral("projects"))});
        QVERIFY2(!added.error, qPrintable(added.error.en));
        QCOMPARE(added.filesAdded, 3);
        QVERIFY(db.count({}) > 100);
    }

    // Runs after every test, a failed one too. The window has to be gone before the next test
    // starts, because TfrmLibrary::instance() would still give the old one, and the language goes
    // back to Russian after the tests that switch to English.
    void cleanup() {
        if (TfrmLibrary* w = TfrmLibrary::instance())
            w->close();
        settle();
        LanguageFlag = LangRussian;
    }

    // Each case holds one filter twice: as keys typed into the window and as the LibraryFilter
    // they should amount to. The library's own answer to that filter is the expected table, so the
    // test needs no fixed row lists and goes on working when the generated data change.
    void filtersTypedGiveTheLibrarysRows() {
        // One case per filter field; each also names the rows it must keep.
        const std::vector<Library::SeriesRow> all = everything();
        QVERIFY(all.size() > 100);
        // The parts to search for are the first three characters of a real row's object and soil,
        // so each of these filters has at least one row to find.
        const Library::SeriesRow& some = all[all.size() / 2];
        const QString objectPart = some.object[0].trimmed().left(3);
        const QString soilPart = some.soil[0].trimmed().left(3);
        QVERIFY(!objectPart.isEmpty());
        QVERIFY(!soilPart.isEmpty());
        // Latitudes of the rows that have both coordinates, sorted so that the box case can read
        // its limits off by position.
        std::vector<double> latitudes;
        for (const auto& r : all)
            if (r.latitude && r.longitude)
                latitudes.push_back(*r.latitude);
        std::sort(latitudes.begin(), latitudes.end());
        QVERIFY(latitudes.size() > 10);

        struct Case {
            const char* name;
            std::function<void(TfrmLibrary*)> type;
            Library::LibraryFilter filter;
            int exactly = -1; // rows expected, when known
        };
        // The typing functions run in the loop further down, after the blocks that build them have
        // ended. Those that use a block's own f therefore capture it by value; capturing by
        // reference is right just for objectPart and soilPart, which live as long as the whole
        // function.
        std::vector<Case> cases;
        {
            Library::LibraryFilter f;
            f.object = objectPart;
            cases.push_back(
                {"object", [&](TfrmLibrary* w) { typeInto(w->editObject, objectPart); }, f});
        }
        {
            Library::LibraryFilter f;
            f.soil = soilPart;
            cases.push_back({"soil", [&](TfrmLibrary* w) { typeInto(w->editSoil, soilPart); }, f});
        }
        {
            Library::LibraryFilter f;
            // One row is expected. A second one would be the bait comment of the other project,
            // found through the percent sign and the underscore.
            f.text = LiteralComment;
            cases.push_back({"literal comment",
                             [&](TfrmLibrary* w) { typeInto(w->editText, LiteralComment); }, f, 1});
        }
        {
            Library::LibraryFilter f;
            // The two limits are typed with different decimal signs, "30,5" and "60.0", and both
            // must be understood whatever the locale is.
            f.evdMin = 30.5;
            f.evdMax = 60.0;
            cases.push_back({"Evd range, either decimal point",
                             [](TfrmLibrary* w) {
                                 typeInto(w->editEvdMin, "30,5");
                                 typeInto(w->editEvdMax, "60.0");
                             },
                             f});
        }
        {
            Library::LibraryFilter f;
            f.kuMin = 0.9;
            cases.push_back(
                {"Ku from", [](TfrmLibrary* w) { typeInto(w->editKuMin, localNumber("0.9")); }, f});
        }
        {
            Library::LibraryFilter f;
            std::vector<QDate> dates;
            for (const auto& r : all)
                dates.push_back(r.when.date());
            std::sort(dates.begin(), dates.end());
            // The limits are dates that occur, one third and two thirds of the way through the
            // sorted list: with 900 rows, those at 300 and 600. Rows lie on both sides, so the
            // range neither keeps all of them nor loses all.
            f.from = dates[dates.size() / 3];
            f.to = dates[dates.size() * 2 / 3];
            cases.push_back({"date range",
                             [f](TfrmLibrary* w) {
                                 w->editFrom->setDate(*f.from);
                                 w->editTo->setDate(*f.to);
                             },
                             f});
        }
        {
            Library::LibraryFilter f;
            // Index 2 of the box has to be the failing verdict. A change in the order of its
            // entries must be followed here.
            f.verdict = SeriesVerdict::Fail;
            cases.push_back(
                {"verdict fail", [](TfrmLibrary* w) { w->comboVerdict->setCurrentIndex(2); }, f});
        }
        {
            // With 100 latitudes these are the ones at 75 and 25, the larger given first on
            // purpose, and likewise 180 before -180.
            Library::LibraryFilter f;
            // The middle half of the latitudes, every longitude; corners in either order.
            f.box = Library::GeoBox{latitudes[latitudes.size() * 3 / 4], 180.0,
                                    latitudes[latitudes.size() / 4], -180.0};
            cases.push_back(
                {"coordinate box",
                 [f](TfrmLibrary* w) {
                     typeInto(w->editLat1, localNumber(QString::number(f.box->lat1, 'f', 6)));
                     typeInto(w->editLat2, localNumber(QString::number(f.box->lat2, 'f', 6)));
                     typeInto(w->editLon1, localNumber(QString::number(f.box->lon1, 'f', 6)));
                     typeInto(w->editLon2, localNumber(QString::number(f.box->lon2, 'f', 6)));
                 },
                 f});
        }
        {
            Library::LibraryFilter f;
            // Of the three project paths, just the one in the subfolder contains this text.
            f.project = QStringLiteral("sub/");
            cases.push_back(
                {"project file", [](TfrmLibrary* w) { typeInto(w->editProject, "sub/"); }, f});
        }
        {
            Library::LibraryFilter f;
            f.evdMin = 40;
            f.object = objectPart;
            cases.push_back({"two filters",
                             [&](TfrmLibrary* w) {
                                 typeInto(w->editEvdMin, "40");
                                 typeInto(w->editObject, objectPart);
                             },
                             f});
        }

        // Each case gets a new window, so nothing typed for an earlier filter is left in the
        // fields.
        for (const Case& c : cases) {
            TfrmLibrary* w = openWindow();
            c.type(w);
            // Enter in the last field applies at once.
            QTest::keyClick(w->focusWidget() ? w->focusWidget() : w->editObject, Qt::Key_Return);
            // The Enter above goes to whichever widget has the focus, which typeInto does not
            // move. Applying the filter directly makes sure the table is up to date before it is
            // read.
            w->applyFilter();
            const QList<QStringList> expected = apiRows(c.filter);
            // These two checks keep the comparison meaningful. An empty result would match a
            // window that shows nothing, and a result as large as the library would match a window
            // that ignores the field.
            QVERIFY2(!expected.isEmpty(), c.name);
            QVERIFY2(expected.size() < qsizetype(all.size()), c.name);
            if (c.exactly >= 0)
                QCOMPARE(expected.size(), c.exactly);
            QVERIFY2(w->labelProblem->isHidden(), qPrintable(w->labelProblem->text()));
            // The lists are compared as they stand, so the rows must also come in the order in
            // which the library gives them.
            const QList<QStringList> shown = shownRows(w);
            QVERIFY2(shown == expected, c.name);
            w->close();
            settle();
        }
    }

    void aBadNumberIsNamedAndKeepsTheRows() {
        TfrmLibrary* w = openWindow();
        const int before = w->model()->rowCount();
        // The x has to get into the field for this test. If the field itself refused it, "4" would
        // remain, which is a good number, and the table would be filtered without a word.
        typeInto(w->editEvdMin, "4x");
        QTest::keyClick(w->editEvdMin, Qt::Key_Return);
        QVERIFY(w->labelProblem->isVisible());
        QVERIFY(w->labelProblem->text().contains("Evd"));
        QCOMPARE(w->model()->rowCount(), before);
    }

    // All four columns show numbers, as the test reads the cells back through shownNumber. A
    // column of plain text would give no values to check.
    void aClickOnAColumnHeadSortsTheShownTexts_data() {
        QTest::addColumn<int>("column");
        QTest::newRow("series") << 0;
        QTest::newRow("Evd") << 3;
        QTest::newRow("Ku") << 4;
        QTest::newRow("drops") << 12;
    }

    void aClickOnAColumnHeadSortsTheShownTexts() {
        QFETCH(int, column);
        TfrmLibrary* w = openWindow();
        QHeaderView* head = w->gridSeries->horizontalHeader();
        // Clicks the middle of the column's head. The position is relative to the header's
        // viewport, so the click has to go to that widget: a section that starts at 200 and is 80
        // wide is hit at x = 240.
        const auto click = [&] {
            const int x = head->sectionViewportPosition(column) + head->sectionSize(column) / 2;
            QTest::mouseClick(head->viewport(), Qt::LeftButton, {}, QPoint(x, head->height() / 2));
        };
        // Which way the first click sorts depends on the state the header was in, so a second
        // click follows if the indicator shows the other direction. Ascending and descending are
        // thus both reached without relying on a starting order.
        for (const bool descending : {false, true}) {
            click();
            if (head->sortIndicatorOrder() !=
                (descending ? Qt::DescendingOrder : Qt::AscendingOrder))
                click();
            QCOMPARE(head->sortIndicatorSection(), column);
            // The shown, rounded values are compared, not the stored ones, so neighbours that
            // round to the same text count as in order. Cells without a number are skipped
            // wherever the sort puts them.
            std::vector<double> values;
            for (int r = 0; r < w->model()->rowCount(); ++r) {
                const double v = shownNumber(w->model()->texts(r)[column]);
                if (!std::isnan(v))
                    values.push_back(v);
            }
            QVERIFY(values.size() > 100);
            // Reversing the list lets one is_sorted check serve both directions. The last check
            // rules out a column of equal values, which would pass as sorted either way.
            if (descending)
                std::reverse(values.begin(), values.end());
            QVERIFY(std::is_sorted(values.begin(), values.end()));
            QVERIFY(values.front() < values.back());
        }
    }

    void theStatisticsStripShowsLotStatisticsOfTheFilteredRows() {
        TfrmLibrary* w = openWindow();
        typeInto(w->editEvdMin, "35");
        QTest::keyClick(w->editEvdMin, Qt::Key_Return);
        Library::LibraryFilter f;
        f.evdMin = 35;
        Library::Query q;
        q.filter = f;
        q.limit = 0;
        // Evd and Ku are collected apart because a series may lack one of them. The two counts in
        // the strip can therefore differ from each other and from the number of rows.
        std::vector<double> evd, ku;
        QMap<QString, int> perObject;
        for (const Library::SeriesRow& r : db.query(q)) {
            if (r.evd)
                evd.push_back(*r.evd);
            if (r.ku)
                ku.push_back(*r.ku);
            // A series without an object name is counted under "---", the name its line must carry
            // when the strip is grouped by object.
            const QString name = r.object[0].trimmed();
            ++perObject[name.isEmpty() ? QStringLiteral("---") : name];
        }
        QVERIFY(evd.size() > 10);
        const LotStatistics se = lotStatistics(evd, std::nullopt);
        const LotStatistics sk = lotStatistics(ku, std::nullopt);
        const auto fmt = [](const std::optional<double>& v, int d) {
            return v ? Model::formatFixed(*v, d) : QStringLiteral("---");
        };
        // One text for each of the 16 columns: the name, the number of rows, then seven values for
        // Evd and seven for Ku in the same order. The decimals are part of what is checked: Evd
        // has one throughout, while Ku has two, three for sd and one for v.
        QStringList expected{QString(),
                             QString::number(w->model()->rowCount()),
                             QString::number(se.n),
                             fmt(se.mean, 1),
                             fmt(se.min, 1),
                             fmt(se.max, 1),
                             fmt(se.sd, 1),
                             fmt(se.v, 1),
                             fmt(se.q10, 1),
                             QString::number(sk.n),
                             fmt(sk.mean, 2),
                             fmt(sk.min, 2),
                             fmt(sk.max, 2),
                             fmt(sk.sd, 3),
                             fmt(sk.v, 1),
                             fmt(sk.q10, 2)};
        QCOMPARE(w->gridStatistics->rowCount(), 1);
        QStringList shown;
        for (int c = 0; c < w->gridStatistics->columnCount(); ++c)
            shown << w->gridStatistics->item(0, c)->text();
        expected[0] = shown[0]; // the whole set's name
        QCOMPARE(shown, expected);

        // By object: one line per object of the filtered rows, with its count of series.
        w->comboGroup->setCurrentIndex(1);
        // The number of lines is checked before the names. Two lines of the same name would fall
        // together in the map below and could go unnoticed there.
        QCOMPARE(w->gridStatistics->rowCount(), int(perObject.size()));
        QMap<QString, int> shownPerObject;
        for (int r = 0; r < w->gridStatistics->rowCount(); ++r)
            shownPerObject[w->gridStatistics->item(r, 0)->text()] =
                w->gridStatistics->item(r, 1)->text().toInt();
        QCOMPARE(shownPerObject, perObject);
    }

    // Opening goes through the context, which records each request instead of loading a project.
    // The recording is shared by all tests and so is emptied first.
    void doubleClickAndEnterOpenTheSeriesProject() {
        TfrmLibrary* w = openWindow();
        context->openedProjects.clear();
        QTableView* grid = w->gridSeries;
        const int row = 5;
        // A copy of the row, taken before the clicks, so the comparison does not depend on what
        // the model does with its rows afterwards.
        const Library::SeriesRow expected = *w->model()->row(row);
        // visualRect gives viewport coordinates, so the clicks below are sent to the viewport and
        // not to the table itself.
        const QRect cell = grid->visualRect(w->model()->index(row, 1));
        // A first click selects, as a hand does before the second.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        // Exactly one request: neither the selecting click nor the presses within the double-click
        // may open the project as well.
        QCOMPARE(context->openedProjects.size(), 1);
        QCOMPARE(context->openedProjects[0].path, expected.projectPath);
        QCOMPARE(context->openedProjects[0].seriesIndex, expected.seriesIndex);
        QVERIFY(projects.contains(expected.projectPath));

        grid->setFocus();
        // Enter acts on the current cell, so the next row is made current first. A different row
        // from the double-click shows that the key does not just repeat the last request.
        grid->setCurrentIndex(w->model()->index(row + 1, 0));
        const Library::SeriesRow next = *w->model()->row(row + 1);
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(context->openedProjects.size(), 2);
        QCOMPARE(context->openedProjects[1].path, next.projectPath);
        QCOMPARE(context->openedProjects[1].seriesIndex, next.seriesIndex);
    }

    void theCsvExportReadsBackAsTheTable() {
        TfrmLibrary* w = openWindow();
        // The first four characters, the "50% " with its blank, already need literal matching.
        // They keep the series with the awkward comment in the exported table.
        typeInto(w->editText, LiteralComment.left(4));
        QTest::keyClick(w->editText, Qt::Key_Return);
        w->applyFilter();
        QVERIFY(w->model()->rowCount() >= 1);
        const QString path = context->dir.filePath(QStringLiteral("set.csv"));
        // The answer is queued before the click because the export asks for its file name at once.
        // The 0 is the chosen file type: CSV here, while the GeoJSON export below uses 1 and the
        // PDF export 2.
        Dialogs::queueFileName(path, 0);
        QTest::mouseClick(w->btnExport, Qt::LeftButton);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // A locale with a decimal comma separates fields by semicolons, as a comma would cut
        // "45,3" in two.
        const QChar separator = QLocale().decimalPoint() == u',' ? u';' : u',';
        const QList<QStringList> lines = readCsv(text, separator);
        // One line more than the rows, for the header.
        QCOMPARE(lines.size(), w->model()->rowCount() + 1);
        QCOMPARE(lines[0], LibraryTableModel::header(LanguageFlag));
        bool literalSeen = false;
        for (int r = 0; r < w->model()->rowCount(); ++r) {
            QCOMPARE(lines[r + 1], w->model()->texts(r));
            // This comment holds quotes and a semicolon, so finding it unchanged proves the
            // quoting in both directions.
            literalSeen |= lines[r + 1][LibraryTableModel::CommentColumn] == LiteralComment;
        }
        QVERIFY(literalSeen);
        QVERIFY(text.endsWith("\r\n"));
    }

    void noPasswordReachesTheSettingsFile() {
        const QString password = QStringLiteral("Pw-9q;\"x");
        const QString server = QStringLiteral("postgresql://tester@127.0.0.1:1/lab");
        // Typed by the user when a server asked, kept for the run only.
        LibrarySettings::setSessionPassword(Library::parseUrl(server).url->text(), password);
        LibrarySettings::setPasswordPrompt(
            [&](QWidget*, const QString&) -> std::optional<QString> { return password; });
        TfrmLibrary* w = openWindow();

        // A password typed into the URL is refused, and the dialog stays open.
        QPointer<LibrarySettingsDialog> dialog;
        // Set inside the timer's function and checked outside it. A failed QVERIFY in there leaves
        // just that function, so without this flag the test could run on as if the dialog had been
        // tried.
        bool refused = false;
        // Started before editSettings(), which does not return while its dialog is open. The
        // dialog's own event loop then runs this function, which finds the dialog and works it
        // from inside.
        QTimer::singleShot(0, [&] {
            dialog = w->findChild<LibrarySettingsDialog*>();
            QVERIFY(dialog);
            dialog->editUrl->setText("postgresql://tester:" + password + "@127.0.0.1:1/lab");
            dialog->buttons->button(QDialogButtonBox::Ok)->click();
            // The QPointer turns null if the first OK has closed and deleted the dialog, so the
            // flag stays false instead of a dead object being read.
            refused = dialog && dialog->isVisible() && dialog->labelProblem->isVisible();
            dialog->editUrl->setText(server);
            dialog->buttons->button(QDialogButtonBox::Ok)->click();
        });
        w->editSettings();
        QVERIFY(refused);
        // The server is not there: said in the window, nothing crashed.
        QVERIFY(w->labelProblem->isVisible());
        QVERIFY(!w->labelProblem->text().contains(password));
        // The address is stored although no server answered, and without the password.
        QCOMPARE(LibrarySettings::read(context->settingsFile).url, server);

        QFile file(context->settingsFile.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The host must be in the file, which proves that the settings were really written. In an
        // empty file the checks for the password would pass for nothing.
        QVERIFY(bytes.contains("127.0.0.1"));
        QVERIFY(!bytes.contains(password.toUtf8()));
        // The first part of the password is looked for separately. The quote and the semicolon
        // after it could be written in an escaped form, and a search for the whole password would
        // then miss it.
        QVERIFY(!bytes.contains("Pw-9q"));
        for (const QString& said : context->recording.calls + Dialogs::shownTexts())
            QVERIFY(!said.contains(password));

        // Back to the SQLite file for the other tests.
        context->settingsFile.writeString("Library", "Url", url);
        // The prompt holds a reference to the local password, so it has to be taken out before
        // this function returns.
        LibrarySettings::setPasswordPrompt({});
        LibrarySettings::forgetSessionPasswords();
    }

    // Runs the same add twice, once stopped by Escape and once to its end. The second run shows
    // that files already taken in are not counted again as new series.
    void addFolderAddsInTheBackgroundAndCancelKeepsWhatIsDone() {
        const QString folder = context->dir.filePath(QStringLiteral("more"));
        QDir().mkpath(folder);
        QStringList files;
        // The projects are large, made with 2047 where the shared ones have 300, so that the add
        // is still at work when Escape comes.
        for (int p = 0; p < 4; ++p) {
            auto a = std::make_unique<Archive>();
            synthesizeArchive(*a, 2047, 100 + uint64_t(p));
            files << folder + QStringLiteral("/more%1.vrk12").arg(p);
            QVERIFY(writeProjectFile(files.last(), *a, QByteArray()));
        }
        // A copy under another name of a project already in the library adds no series.
        QVERIFY(QFile::copy(projects[0], folder + QStringLiteral("/copy.vrk12")));
        // The state before the add, taken through the test's own connection: the number of series
        // here, and below the paths of the projects.
        const int64_t before = db.count({});
        const auto inLibrary = [this] {
            QStringList paths;
            for (const Library::ProjectRow& p : db.projects())
                paths << p.path;
            return paths;
        };
        const QStringList projectsBefore = inLibrary();

        TfrmLibrary* w = openWindow();
        QSignalSpy finished(w, &TfrmLibrary::addFinished);
        w->addFolder(folder);
        // addFolder() has returned while the work still goes on, so the progress bar and the
        // cancel button must show by now.
        QVERIFY(w->adding());
        QVERIFY(w->progressAdd->isVisible());
        QVERIFY(w->btnCancelAdd->isVisible());
        // The first progress step: the add has begun; Escape stops it.
        QTRY_VERIFY(w->progressAdd->maximum() > 0 || finished.size() > 0);
        QTest::keyClick(w->gridSeries, Qt::Key_Escape);
        // QTRY_COMPARE keeps the event loop running while it waits. The background work can report
        // its end only that way.
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!w->adding());
        QVERIFY(w->progressAdd->isHidden());
        QVERIFY(TfrmLibrary::instance()); // Escape stopped the add, the window stays
        const QStringList added = inLibrary();
        QStringList newProjects;
        for (const QString& path : added)
            if (!projectsBefore.contains(path))
                newProjects << path;
        // Files are added in name order; those done stay, nothing after the cancel is there.
        QStringList inOrder;
        // Canonical paths, because the library's stored paths must compare equal even where the
        // temporary folder is reached through a link.
        for (const QString& name : QDir(folder).entryList({"*.vrk12"}, QDir::Files, QDir::Name))
            inOrder << QFileInfo(folder + u'/' + name).canonicalFilePath();
        QCOMPARE(inOrder.size(), 5);
        QVERIFY(newProjects.size() < 5);
        // Sorted paths must be the first part of the name order. If the add stopped after two
        // files, they are copy.vrk12 and more0.vrk12; a gap, say more1 without more0, fails.
        std::sort(newProjects.begin(), newProjects.end());
        QCOMPARE(newProjects, inOrder.mid(0, newProjects.size()));
        const QString said = context->recording.calls.last();
        QVERIFY2(said.contains(LanguageFlag == LangEnglish ? "cancelled" : "прервано"),
                 qPrintable(said));
        QCOMPARE(w->model()->rowCount(), int(db.count({})));

        // Again to the end: every file, the copy adding no series.
        w->addFolder(folder);
        QTRY_COMPARE(finished.size(), 2);
        // Adds up the series of the four new files, each found by its file name. The copy is left
        // out of the sum, so the total below comes out right only if it brought no series.
        int64_t seriesOfNew = 0;
        for (const QString& file : files) {
            Library::LibraryFilter f;
            f.project = QFileInfo(file).fileName();
            seriesOfNew += db.count(f);
        }
        QCOMPARE(db.count({}), before + seriesOfNew);
        // The message counts files, not new series: all five are in it, the copy and those kept
        // from the first run included.
        QVERIFY(context->recording.calls.last().startsWith(
            "status:" +
            Tr(u"В библиотеку добавлено: файлов: 5", u"Added to the library: files: 5")));
        QCOMPARE(w->model()->rowCount(), int(db.count({})));
    }

    void aLibraryThatCannotBeUsedIsSaidInTheWindowAndLeftAlone_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no database") << "damaged";
        QTest::newRow("newer schema") << "newer";
        QTest::newRow("unreachable server") << "server";
    }

    void aLibraryThatCannotBeUsedIsSaidInTheWindowAndLeftAlone() {
        QFETCH(QString, kind);
        const QString file = context->dir.filePath(kind + QStringLiteral(".sqlite"));
        QString target = QStringLiteral("sqlite:") + file;
        // Bytes that are no SQLite database. They are compared after the window has tried them, so
        // a library that "repairs" or replaces the file would be caught.
        if (kind == u"damaged") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        } else if (kind == u"newer") {
            {
                // The inner block closes this database before the file is opened again by plain
                // SQL below.
                Library::Database newer;
                QVERIFY(!newer.open(target));
            }
            {
                // The connection object has to be destroyed before removeDatabase() is called,
                // otherwise Qt warns that the connection is still in use. The block ends its life
                // in time.
                QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "newer");
                raw.setDatabaseName(file);
                QVERIFY(raw.open());
                QSqlQuery q(raw);
                // The schema is a valid one made by the library itself. This row alone lifts its
                // version to 99, above what the library knows.
                QVERIFY(q.exec("INSERT INTO schema_version (version) VALUES (99)"));
                raw.close();
            }
            QSqlDatabase::removeDatabase("newer");
        } else {
            target = QStringLiteral("postgresql://nobody@127.0.0.1:1/none");
        }
        // The file's bytes before the window sees it. For the server there is no file, so this
        // stays empty and is not compared.
        QByteArray before;
        if (QFile f(file); f.open(QIODevice::ReadOnly))
            before = f.readAll();
        context->settingsFile.writeString("Library", "Url", target);
        TfrmLibrary* w = openWindow();
        QVERIFY(w->labelProblem->isVisible());
        QVERIFY(w->labelProblem->text().startsWith(
            Tr(u"Библиотека недоступна: ", u"The library cannot be used: ")));
        // The opening words take 23 characters in Russian, the language of this test, so more than
        // 40 in all means that at least 18 characters of reason follow them.
        QVERIFY(w->labelProblem->text().size() > 40);
        QCOMPARE(w->model()->rowCount(), 0);
        QVERIFY(!w->btnAddFolder->isEnabled());
        QVERIFY(!w->btnExport->isEnabled());
        // The settings button stays usable, as it is the way out: another library can be chosen
        // there.
        QVERIFY(w->btnSettings->isEnabled());
        if (kind != u"server") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }
        context->settingsFile.writeString("Library", "Url", url);
    }

    void theGeoJsonAndPdfExportsHoldTheFilteredSet() {
        TfrmLibrary* w = openWindow();
        typeInto(w->editProject, "sub/");
        QTest::keyClick(w->editProject, Qt::Key_Return);
        const int rows = w->model()->rowCount();
        QVERIFY(rows > 0);
        // Counts the rows with both coordinates; each adds 1 when the condition holds. A GeoJSON
        // feature needs a position, so this and not the number of rows is the expected number of
        // features.
        int withPosition = 0;
        for (const Library::SeriesRow& r : w->model()->allRows())
            withPosition += r.latitude && r.longitude;
        QVERIFY(withPosition > 0);

        const QString geo = context->dir.filePath(QStringLiteral("set"));
        Dialogs::queueFileName(geo, 1); // GeoJSON chosen, no extension typed
        QTest::mouseClick(w->btnExport, Qt::LeftButton);
        // The name was queued without an extension, so the file is looked for under the one that
        // belongs to the chosen type.
        QFile g(geo + QStringLiteral(".geojson"));
        QVERIFY(g.open(QIODevice::ReadOnly));
        const QJsonObject json = QJsonDocument::fromJson(g.readAll()).object();
        QCOMPARE(json.value("type").toString(), QStringLiteral("FeatureCollection"));
        const QJsonArray features = json.value("features").toArray();
        QCOMPARE(int(features.size()), withPosition);
        for (const QJsonValue& f : features) {
            const QJsonObject o = f.toObject();
            QVERIFY(o.value("properties").toObject().value("project").toString().contains("/sub/"));
            const QJsonArray c = o.value("geometry").toObject().value("coordinates").toArray();
            QCOMPARE(c.size(), 2);
            // GeoJSON puts the longitude first, hence 180 as the limit of the first number and 90
            // for the second. Swapped coordinates show up as soon as a longitude beyond 90 lands
            // in second place.
            QVERIFY(std::abs(c[0].toDouble()) <= 180 && std::abs(c[1].toDouble()) <= 90);
        }

        const QString pdf = context->dir.filePath(QStringLiteral("set.pdf"));
        // Calls the export directly, past the file dialog. The five bytes read below are the
        // signature that starts a PDF file.
        QVERIFY(w->exportTo(pdf, 2));
        QFile p(pdf);
        QVERIFY(p.open(QIODevice::ReadOnly));
        QVERIFY(p.read(5) == "%PDF-");
        // A file that cannot be written is said, and nothing is left.
        const QString nowhere = context->dir.filePath(QStringLiteral("no/such/folder/set.csv"));
        // The folder does not exist. The export must say so by its result and by a warning through
        // the context, and must not create anything.
        QVERIFY(!w->exportTo(nowhere, 0));
        QVERIFY(!QFile::exists(nowhere));
        QVERIFY(context->recording.calls.last().startsWith("warning:"));
    }

    void aServerThatWantsAPasswordAsksForItAndTheSettingsNeverHoldIt() {
        // Runs on the throwaway server of test_librarywindow.postgres (pg_virtualenv), whose
        // connections over TCP want a password.
        const QString password = qEnvironmentVariable("PGPASSWORD");
        if (qEnvironmentVariable("VRK12_TEST_DATABASE") != u"postgres")
            QSKIP("runs as test_librarywindow.postgres");
        // Read before the variables are removed below, since the prompt has to give the right
        // password later on.
        QVERIFY2(!password.isEmpty(), "pg_virtualenv gives no password");
        // libpq must not find it by itself: the window has to ask.
        qunsetenv("PGPASSWORD");
        qunsetenv("PGPASSFILE");
        const QString server =
            QStringLiteral("postgresql://%1@localhost:%2/%3")
                .arg(qEnvironmentVariable("PGUSER"), qEnvironmentVariable("PGPORT"),
                     qEnvironmentVariable("PGDATABASE"));
        context->settingsFile.writeString("Library", "Url", server);
        QStringList asked;
        LibrarySettings::setPasswordPrompt(
            [&](QWidget*, const QString& url) -> std::optional<QString> {
                asked << url;
                // A mistyped one first: asked again.
                return asked.size() == 1 ? QStringLiteral("wrong") : password;
            });

        TfrmLibrary* w = openWindow();
        // Two questions: the first answer, "wrong", is refused by the server and the second is the
        // real password.
        QCOMPARE(asked.size(), 2);
        QVERIFY2(w->labelProblem->isHidden(), qPrintable(w->labelProblem->text()));
        QVERIFY(!password.contains(asked[0])); // the URL asked about, never a password
        QSignalSpy finished(w, &TfrmLibrary::addFinished);
        w->addFolder(context->dir.filePath(QStringLiteral("projects")));
        // A minute instead of the usual few seconds, because the whole folder goes through a
        // server connection.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QVERIFY2(w->labelProblem->isHidden(), qPrintable(w->labelProblem->text()));
        QCOMPARE(w->model()->rowCount(), int(db.count({})));
        w->close();
        settle();

        // Kept for the run: a second window and the add after a save ask nothing.
        w = openWindow();
        // Still two: the new window uses the password kept from the first one.
        QCOMPARE(asked.size(), 2);
        auto a = std::make_unique<Archive>();
        synthesizeArchive(*a, 150, 77);
        QVERIFY(
            LibraryAutoAdd::start(*context, *a, QByteArray(), context->dir.filePath("new.vrk12")));
        // The adding ends in the background, and its message reaches the context through the event
        // loop. Both calls are needed before the recorded status can be read.
        LibraryAutoAdd::waitForAll();
        settle();
        QCOMPARE(context->recording.calls.last(),
                 "status:" + LibraryAutoAdd::addedText(int(a->SeriesCount), int(a->SeriesCount)));

        QFile file(context->settingsFile.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains(server.toUtf8()));
        QVERIFY(!bytes.contains(password.toUtf8()));
        for (const QString& said : context->recording.calls + Dialogs::shownTexts())
            QVERIFY(!said.contains(password));
        w->close();
        settle();
        context->settingsFile.writeString("Library", "Url", url);
        LibrarySettings::setPasswordPrompt({});
        LibrarySettings::forgetSessionPasswords();
        qputenv("PGPASSWORD", password.toUtf8());
    }

    void theWindowFollowsTheLanguage() {
        TfrmLibrary* w = openWindow();
        const int rows = w->model()->rowCount();
        // The flag comes first, because the window reads it while it handles the event. sendEvent
        // returns after the event was handled, so the captions can be checked at once.
        LanguageFlag = LangEnglish;
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(w, &change);
        QCOMPARE(w->windowTitle(), QStringLiteral("Measurement library"));
        QCOMPARE(w->model()
                     ->headerData(LibraryTableModel::ProjectColumn, Qt::Horizontal, Qt::DisplayRole)
                     .toString(),
                 QStringLiteral("Project"));
        QCOMPARE(w->model()->rowCount(), rows);
        QCOMPARE(w->btnClose->text(), QStringLiteral("&Close"));
    }

    void everyAccessKeyIsTheWindowsOwnInBothLanguages() {
        // A window is built anew for each language, since letters that are free in one language
        // can collide in the other.
        for (const int language : {LangRussian, LangEnglish}) {
            LanguageFlag = language;
            TfrmLibrary* w = openWindow();
            QMap<QChar, QString> taken;
            QStringList captions;
            // A label's marked letter works through its buddy field, so labels without one take no
            // letter and are left out.
            for (const QLabel* l : w->findChildren<QLabel*>())
                if (l->buddy())
                    captions << l->text();
            for (const QPushButton* b : w->findChildren<QPushButton*>())
                captions << b->text();
            captions << w->groupFilter->title();
            for (const QString& caption : captions) {
                const QChar key = accessKeyOf(caption);
                if (key.isNull())
                    continue;
                QVERIFY2(!taken.contains(key), qPrintable(caption + " and " + taken.value(key)));
                taken.insert(key, caption);
            }
            // Captions without a key are skipped above, so this lower limit makes sure that keys
            // were given at all and the loop did not pass over nothing.
            QVERIFY(taken.size() >= 15);
            w->close();
            settle();
        }
    }

    void tabGoesThroughTheFieldsAsTheyRead() {
        TfrmLibrary* w = openWindow();
        // Keyboard focus belongs to the active window, and without one focusWidget() would be null
        // in the next lines.
        QApplication::setActiveWindow(w);
        w->editFrom->setFocus();
        QStringList visited{QApplication::focusWidget()->objectName()};
        // The starting field and 22 steps make the 23 names of the list below. Each table is a
        // single stop: were Tab to walk through its cells, gridSeries would come several times in
        // a row.
        for (int i = 0; i < 22; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* at = QApplication::focusWidget();
            while (at && at->objectName().isEmpty())
                at = at->parentWidget(); // the date field's inner line
            visited << (at ? at->objectName() : QString());
        }
        const QStringList expected{"editFrom",   "editTo",      "editObject",     "editSoil",
                                   "editEvdMin", "editEvdMax",  "editKuMin",      "editKuMax",
                                   "editText",   "editProject", "editLat1",       "editLat2",
                                   "editLon1",   "editLon2",    "comboVerdict",   "btnClear",
                                   "gridSeries", "comboGroup",  "gridStatistics", "btnAddFolder",
                                   "btnExport",  "btnSettings", "btnClose"};
        QCOMPARE(visited, expected);
    }

    // --- with the real main window ---

    void openingFromTheLibraryAsksAboutUnsavedWorkAndEscapeKeepsIt() {
        AppFixture f;
        const QString lib = QStringLiteral("sqlite:") + f.path("documents/library.sqlite");
        f.writeSettings({{"Library", "Url", lib}, {"Library", "AutoAdd", "0"}});
        const QString current = f.synthProject("current.vrk12", 60, 21);
        const QString other = f.synthProject("other.vrk12", 120, 22);
        {
            // The library is filled and closed before the main window starts. It holds just the
            // other project, so any row of the table leads away from the open one.
            Library::Database d;
            QVERIFY(!d.open(lib));
            QVERIFY(!d.addFile(other).error);
        }
        auto w = f.startEnglishAndOpen(current);
        // Table rows are two ahead of series indexes, so this chooses the series with index 1. The
        // comment typed next is the unsaved work.
        w->StringGrid1->setCurrentGridRow(3);
        w->MemoComment->setPlainText("unsaved note");
        QVERIFY(w->modified());
        const uint32_t seriesBefore = w->archive().SeriesCount;

        auto* window = new TfrmLibrary(w->context());
        window->show();
        QVERIFY(window->labelProblem->isHidden());
        QVERIFY(window->model()->rowCount() > 4);
        const int row = 4;
        const Library::SeriesRow wanted = *window->model()->row(row);
        // Compared as QFileInfo, so two spellings of the same path count as one file.
        QCOMPARE(QFileInfo(wanted.projectPath), QFileInfo(other));

        // Escape at the save question: Cancel, everything stays.
        Dialogs::clearLog();
        Dialogs::queueAnswer(Dialogs::Answer::Cancel);
        window->openRow(row);
        // One question was asked and no further message was shown. The checks below go through all
        // that a half-done opening could have changed: file, modified mark, comment and series.
        QCOMPARE(Dialogs::shownTexts().size(), 1);
        QCOMPARE(QFileInfo(w->document().fileName()), QFileInfo(current));
        QVERIFY(w->modified());
        QCOMPARE(w->MemoComment->toPlainText(), QStringLiteral("unsaved note"));
        QCOMPARE(w->archive().SeriesCount, seriesBefore);

        // No: the other project opens at the series.
        Dialogs::queueAnswer(Dialogs::Answer::No);
        window->openRow(row);
        QCOMPARE(QFileInfo(w->document().fileName()), QFileInfo(other));
        QVERIFY(!w->modified());
        // Takes off the two rows above the first series: index 4 stands in row 6. The series
        // number is compared as well, since the number shown in column 0 need not follow from the
        // index.
        QCOMPARE(w->StringGrid1->currentGridRow() - 2, wanted.seriesIndex);
        QCOMPARE(w->StringGrid1->tableModel()->gridText(wanted.seriesIndex + 2, 0),
                 QString::number(wanted.seriesNo));
        window->close();
        settle();
    }

    void fileLibraryOpensOneWindowAndWaitsWhileAnInstrumentActionHoldsTheProject() {
        AppFixture f;
        f.writeSettings(
            {{"Library", "Url", QStringLiteral("sqlite:") + f.path("documents/l.sqlite")}});
        const QString project = f.synthProject("p.vrk12", 40, 5);
        auto w = f.startEnglishAndOpen(project);
        QVERIFY(w->ALibrary->isEnabled()); // also without a project: it opens others
        QCOMPARE(shownCaption(w->ALibrary->text()), QStringLiteral("Library…"));
        QVERIFY(w->itmFile->actions().contains(w->ALibrary));
        {
            // The hold lasts to the end of this block. While it lives, triggering the action must
            // open nothing, and the action itself is greyed a little later, which is why that
            // check waits.
            ProjectLock::Hold hold(w->projectLock());
            w->ALibrary->trigger();
            settle();
            QVERIFY(!TfrmLibrary::instance());
            QVERIFY(QTest::qWaitFor([&] { return !w->ALibrary->isEnabled(); }, 2000));
        }
        // Checked without waiting: the release of the hold at the end of the block must enable the
        // action at once.
        QVERIFY(w->ALibrary->isEnabled());
        w->ALibrary->trigger();
        QPointer<TfrmLibrary> first = TfrmLibrary::instance();
        QVERIFY(first);
        QCOMPARE(first->parentWidget(), static_cast<QWidget*>(w.get()));
        // A second call must bring back the same window. The search among the children below would
        // find a second one even if instance() still gave the first.
        w->ALibrary->trigger();
        QCOMPARE(TfrmLibrary::instance(), first.data());
        QCOMPARE(w->findChildren<TfrmLibrary*>().size(), 1);
        first->close();
        settle();
    }

    // The first two rows differ in the switch alone. The last two leave it on and break the
    // library in two ways, by an address of a kind it does not take and by a file that is no
    // database.
    void aSaveAddsTheProjectToTheLibraryWhenTheSwitchIsOn_data() {
        QTest::addColumn<QString>("urlKind");
        QTest::addColumn<QString>("autoAdd");
        QTest::newRow("on") << "good"
                            << "1";
        QTest::newRow("off") << "good"
                             << "0";
        QTest::newRow("broken URL") << "broken"
                                    << "1";
        QTest::newRow("damaged file") << "damaged"
                                      << "1";
    }

    void aSaveAddsTheProjectToTheLibraryWhenTheSwitchIsOn() {
        QFETCH(QString, urlKind);
        QFETCH(QString, autoAdd);
        AppFixture f;
        const QString file = f.path("documents/library.sqlite");
        QString lib = QStringLiteral("sqlite:") + file;
        if (urlKind == u"broken")
            lib = QStringLiteral("mysql://somewhere/lab");
        if (urlKind == u"damaged") {
            QFile bad(file);
            QVERIFY(bad.open(QIODevice::WriteOnly));
            bad.write(QByteArray(2048, 'z'));
        }
        f.writeSettings({{"Library", "Url", lib}, {"Library", "AutoAdd", autoAdd}});
        const QString project = f.synthProject("site.vrk12", 200, 31);
        auto w = f.startEnglishAndOpen(project);
        const QString saved = f.path("documents/saved.vrk12");
        Dialogs::queueFileName(saved);
        w->ASaveAs->trigger();
        QVERIFY(QFile::exists(saved));
        QVERIFY(!w->modified());
        // The status right after the save, before anything from the background can replace it.
        // With the switch off it must still stand at the end.
        const QString savedStatus = w->statusText();
        LibraryAutoAdd::waitForAll();
        settle();

        if (urlKind == u"good" && autoAdd == u"1") {
            // Both places in the text are %1, so one arg() fills them with the same number: in a
            // new library all series are new.
            QCOMPARE(w->statusText(), QStringLiteral("Added to the library: %1 series (%1 new)")
                                          .arg(w->archive().SeriesCount));
            Library::Database d;
            QVERIFY(!d.open(lib));
            Library::LibraryFilter onlySaved;
            onlySaved.project = QStringLiteral("saved.vrk12");
            QCOMPARE(d.count(onlySaved), int64_t(w->archive().SeriesCount));
            // Saved again unchanged: nothing new.
            w->ASave->trigger();
            // The second add is also waited for, so that the status and the count describe its
            // result and not that of the first.
            LibraryAutoAdd::waitForAll();
            settle();
            QCOMPARE(w->statusText(), QStringLiteral("Added to the library: %1 series (0 new)")
                                          .arg(w->archive().SeriesCount));
            QCOMPARE(d.count({}), int64_t(w->archive().SeriesCount));
        } else if (autoAdd == u"0") {
            QCOMPARE(w->statusText(), savedStatus);
            // With the switch off the library is not even opened, or SQLite would have left a file
            // there.
            QVERIFY(!QFile::exists(file));
        } else {
            // The save itself went through; the status says why the library did not take it.
            QVERIFY2(w->statusText().startsWith("Not added to the library: "),
                     qPrintable(w->statusText()));
            // Reads the saved project back from disk, which shows that trouble with the library
            // did not touch the save.
            auto back = std::make_unique<Archive>();
            QCOMPARE(readProjectFile(saved, *back).error, ProjectReadError::None);
            QCOMPARE(back->SeriesCount, w->archive().SeriesCount);
            if (urlKind == u"damaged") {
                QFile bad(file);
                QVERIFY(bad.open(QIODevice::ReadOnly));
                QCOMPARE(bad.readAll(), QByteArray(2048, 'z'));
            }
        }
    }

    // Escape has two meanings: while files are being added it stops the add and leaves the window
    // open, and with no add running, as here, it closes the window. The QPointer turns null when
    // the window is deleted, not merely hidden.
    void escapeClosesTheWindow() {
        TfrmLibrary* w = openWindow();
        QPointer<TfrmLibrary> guard(w);
        w->activateWindow();
        QTest::keyClick(w->gridSeries, Qt::Key_Escape);
        settle();
        QVERIFY(!guard);
        QVERIFY(!TfrmLibrary::instance());
    }
};

QTEST_MAIN(TestLibraryWindow)
#include "test_librarywindow.moc"
