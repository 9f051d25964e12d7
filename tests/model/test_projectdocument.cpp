// The open project: what replacing, closing, starting over and editing leave in memory and in
// the comment file, and that Modified and the file name are announced only when they change.

#include "support/fixtures.h"

#include "model/comments.h"
#include "model/projectdocument.h"
#include "platform/inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>

namespace {

// A missing or unreadable file comes back as an empty array, the same as an empty file, so a
// comparison with expected content fails instead of crashing.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Copies the raw memory of the whole struct, padding and unused record slots included. Two equal
// snapshots therefore mean that no byte has moved, which is stricter than comparing the fields in
// use. This holds only as long as Archive keeps its data inline, not behind pointers.
QByteArray archiveBytes(const Archive& a) {
    return QByteArray(reinterpret_cast<const char*>(&a), sizeof(Archive));
}

// Name tables that differ from any other archive's.
void nameTables(Archive& a, uint8_t seed) {
    // The factor 3 makes the two tables differ from each other as well, so swapped tables would be
    // noticed: with seed 0x40, index 1 gives 0x41 and 0x43. The casts let sums above 255 wrap
    // around.
    for (int i = 0; i < NameTableSize; ++i) {
        a.SoilNames[i] = uint8_t(seed + i);
        a.ObjectNames[i] = uint8_t(seed + 3 * i);
    }
}

// Builds the bytes a comment file would have, without touching the disk: the path is empty and
// only toBytes() is used. The int of each pair is the index of the series, while the key in the
// file is the number of the series, so the archive must still be at hand. Callers therefore run
// this before they move the archive into replace().
QByteArray commentFileOf(const Archive& a, std::initializer_list<std::pair<int, QString>> texts) {
    IniFile ini(QString(), IniFile::Encoding::Utf16LE);
    for (const auto& [k, text] : texts)
        putComment(a, ini, k, text);
    return ini.toBytes();
}

// A UTF-16LE comment file as text, for readable failures.
QString iniText(const QByteArray& bytes) {
    // Without the byte order mark the text would decode to nonsense, so the failure message gives
    // the size instead.
    if (!bytes.startsWith("\xFF\xFE"))
        return QStringLiteral("(not UTF-16LE: %1 bytes)").arg(bytes.size());
    // Skips the two bytes of the mark and halves the rest into code units: 10 bytes give 4 units.
    // The cast takes the bytes in host order, so it relies on a little-endian machine.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                              (bytes.size() - 2) / 2);
}

// The keys of the comment section of the file on disk.
QStringList commentKeys(const QString& path) {
    // Parses the file anew instead of asking the document, so the test sees what was really
    // written and not what the document remembers.
    IniFile ini(path);
    ini.load();
    return ini.keys(QString::fromUtf16(CommentSection));
}

// Gives each test an empty document, a temporary comment folder of its own and a log of the
// signals. The document learns the folder only through a function, which lets the tests count how
// often it is asked for.
class Document : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The trailing slash is needed because commentPath() joins folder and base name by plain
        // concatenation.
        folder = dir.path() + u'/';
        doc.setCommentFolder([this] {
            ++folderAsked;
            return folder;
        });
        QObject::connect(&doc, &ProjectDocument::modifiedChanged, [this](bool m) {
            announced << QStringLiteral("modified %1").arg(int(m));
        });
        // Both signals go into one list, told apart by their first word. An emptied name is logged
        // as "name " with nothing after the space.
        QObject::connect(&doc, &ProjectDocument::fileNameChanged,
                         [this](const QString& name) { announced << "name " + name; });
    }

    QString commentPath() const { return folder + QString::fromUtf16(CommentFileBaseName); }
    // A new QDir for each call reads the folder as it is now. The entries are bare names without
    // the path.
    QStringList folderFiles() const {
        return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    // Declared before doc and so destroyed after it: the folder is still there while the document
    // is torn down.
    QTemporaryDir dir;
    QString folder;
    int folderAsked = 0;
    ProjectDocument doc;
    QStringList announced;
};

TEST_F(Document, ReplaceWritesTheCommentsIntoTheFolderAndEmptyCommentsDeleteThem) {
    // One number per record: three records that form two series, index 0 with number 5 and index 1
    // with number 7.
    auto a = archiveWithSeries({5, 5, 7});
    const QByteArray comments = commentFileOf(
        *a, {{0, QStringLiteral("Насыпь у опоры №3")}, {1, QStringLiteral("Щебень\nфр. 20-40")}});
    ASSERT_TRUE(doc.replace(std::move(a), comments, QStringLiteral("Проект.vrk12"), true));

    EXPECT_EQ(folderFiles(), QStringList{"Comment.ini"});
    // The bytes must reach the disk unchanged, not parsed and written again.
    EXPECT_EQ(bytesOf(commentPath()), comments);
    EXPECT_EQ(doc.commentFileName(), commentPath());
    EXPECT_EQ(doc.commentBytes(), comments);
    // The comment went in with a bare \n and is read back with \r\n, the line break the document
    // hands out.
    EXPECT_EQ(doc.comment(1), QStringLiteral("Щебень\r\nфр. 20-40"));
    EXPECT_EQ(doc.archive().SeriesCount, 2u);
    EXPECT_EQ(doc.fileName(), QStringLiteral("Проект.vrk12"));
    EXPECT_TRUE(doc.modified());

    // Empty comment bytes mean that the project has none, so the file of the previous project must
    // go. Otherwise its texts would show up under equal series numbers: both projects have a
    // series 5.
    ASSERT_TRUE(doc.replace(archiveWithSeries({5}), {}, QStringLiteral("b.vrk12"), false));
    EXPECT_EQ(folderFiles(), QStringList());
    EXPECT_TRUE(doc.commentFileName().isEmpty());
    EXPECT_TRUE(doc.comment(0).isEmpty());
    EXPECT_EQ(doc.archive().SeriesCount, 1u);

    // No archive at all: an empty one.
    ASSERT_TRUE(doc.replace(nullptr, {}, QString(), false));
    EXPECT_EQ(doc.archive().RecordCount, 0u);
    EXPECT_EQ(doc.archive().SeriesCount, 0u);
}

TEST_F(Document, ReplaceWithoutCommentFolderTakesTheArchiveAndReportsTheLostComments) {
    ProjectDocument homeless;
    auto a = archiveWithSeries({5, 7});
    const QByteArray comments = commentFileOf(*a, {{0, QStringLiteral("к")}});
    // False here reports only that the comments found no place. The archive and the file name are
    // taken all the same, so a caller must not read it as "the old project is still open".
    EXPECT_FALSE(homeless.replace(std::move(a), comments, QStringLiteral("a.vrk12"), true));
    EXPECT_EQ(homeless.archive().SeriesCount, 2u);
    EXPECT_EQ(homeless.fileName(), QStringLiteral("a.vrk12"));
    EXPECT_TRUE(homeless.commentFileName().isEmpty());
    EXPECT_TRUE(homeless.commentBytes().isEmpty());
}

TEST_F(Document, CloseKeepsTheNameTablesAndDropsCountsCommentsNameAndFlag) {
    auto a = archiveWithSeries({5, 5, 7});
    nameTables(*a, 0x40);
    // One span covers both tables, which works only while ObjectNames follows SoilNames directly
    // in Archive. The bytes are copied because the archive is moved away below.
    const QByteArray names(reinterpret_cast<const char*>(a->SoilNames), 2 * NameTableSize);
    const QByteArray comments = commentFileOf(*a, {{0, QStringLiteral("Насыпь")}});
    ASSERT_TRUE(doc.replace(std::move(a), comments, QStringLiteral("a.vrk12"), true));

    doc.close();

    const Archive& c = doc.archive();
    EXPECT_EQ(c.RecordCount, 0u);
    EXPECT_EQ(c.SeriesCount, 0u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(c.SoilNames), 2 * NameTableSize), names);
    EXPECT_EQ(folderFiles(), QStringList());
    EXPECT_TRUE(doc.commentFileName().isEmpty());
    EXPECT_TRUE(doc.fileName().isEmpty());
    EXPECT_FALSE(doc.modified());
    EXPECT_TRUE(doc.comment(0).isEmpty());
    // After closing there is no series 0, so the comment is refused, and the refusal must not
    // create a comment file either.
    EXPECT_FALSE(doc.setComment(0, QStringLiteral("x")));
    EXPECT_EQ(folderFiles(), QStringList());
}

TEST_F(Document, StartOverEmptiesRecordsAndCountsAndDropsTheComments) {
    auto a = archiveWithSeries({5, 5, 7});
    nameTables(*a, 0x50);
    const QByteArray names(reinterpret_cast<const char*>(a->SoilNames), 2 * NameTableSize);
    const QByteArray comments = commentFileOf(*a, {{1, QStringLiteral("Щебень")}});
    ASSERT_TRUE(doc.replace(std::move(a), comments, QStringLiteral("old.vrk12"), true));

    doc.startOver(QStringLiteral("new.vrk12"));

    const Archive& s = doc.archive();
    const auto zero = makeArchive();
    // Compares every record slot, not only the three that were used, so leftovers beyond the count
    // would be found too.
    EXPECT_TRUE(std::memcmp(s.Records, zero->Records, sizeof s.Records) == 0) << "records kept";
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(s.countBlock()), CountBlockSize),
              QByteArray(CountBlockSize, '\0'));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(s.SoilNames), 2 * NameTableSize), names);
    EXPECT_EQ(doc.fileName(), QStringLiteral("new.vrk12"));
    EXPECT_FALSE(doc.modified());
    // The comments belong to the project that was there before.
    EXPECT_EQ(folderFiles(), QStringList()) << "the old project's comment file is still there";
    EXPECT_TRUE(doc.commentBytes().isEmpty()) << "the old project's comments are still named";
}

TEST_F(Document, ToggleExclusionLeavesADropOutAndTakesItBack) {
    // Evd 10, 20, 30 in series 0, 40, 50 in series 1.
    ASSERT_TRUE(doc.replace(archiveWithSeries({5, 5, 5, 7, 7}), {}, QStringLiteral("a"), false));

    // The second argument is the index in the whole archive, not within the series. Leaving out
    // record 2 turns the mean of series 0 from (10 + 20 + 30) / 3 = 20 into (10 + 20) / 2 = 15.
    ASSERT_TRUE(doc.toggleExclusion(0, 2));
    EXPECT_NE(doc.archive().Records[2].Excluded, 0);
    // The mean is stored in each record of the series, the excluded one included. Series 1 keeps
    // (40 + 50) / 2 = 45.
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(doc.archive().Records[i].MeanEvd, 15.0f) << "record " << i;
    EXPECT_FLOAT_EQ(doc.archive().Records[3].MeanEvd, 45.0f);
    EXPECT_TRUE(doc.modified());

    ASSERT_TRUE(doc.toggleExclusion(0, 2));
    EXPECT_EQ(doc.archive().Records[2].Excluded, 0);
    EXPECT_FLOAT_EQ(doc.archive().Records[0].MeanEvd, 20.0f);
}

TEST_F(Document, ToggleExclusionOutsideTheSeriesChangesNothing) {
    ASSERT_TRUE(doc.replace(archiveWithSeries({5, 5, 5, 7, 7}), {}, QStringLiteral("a"), false));
    const QByteArray before = archiveBytes(doc.archive());
    // The archive has series 0 and 1 and records 0 to 4, so 2 and 5 are the first indexes past the
    // end. Record 2046 is the last slot of the array, inside the memory but unused, and 2047 lies
    // outside the array.
    const std::pair<int, int> cases[] = {
        {-1, 0},   {2, 0}, // no such series
        {0, 3},    {1, 2}, // a drop of the other series
        {0, -1},   {1, 5}, // before the first record, past the last
        {1, 2046}, {0, 2047}};
    for (const auto& [series, record] : cases) {
        SCOPED_TRACE(testing::Message() << "series " << series << ", record " << record);
        EXPECT_FALSE(doc.toggleExclusion(series, record));
        // Compared inside EXPECT_TRUE so that a failure does not print the bytes of two whole
        // archives.
        EXPECT_TRUE(archiveBytes(doc.archive()) == before);
        EXPECT_FALSE(doc.modified());
    }
}

TEST_F(Document, DeletedSeriesLoseTheirCommentsAndTheLaterOnesKeepTheirs) {
    // Series 0..3 with numbers 5, 7, 9, 11.
    auto a = archiveWithSeries({5, 7, 7, 9, 11, 11});
    const QByteArray comments =
        commentFileOf(*a, {{0, QStringLiteral("пять")},
                           {1, QStringLiteral("семь")},
                           {2, QStringLiteral("девять")},
                           {3, QStringLiteral("одиннадцать\nвторая строка")}});
    ASSERT_TRUE(doc.replace(std::move(a), comments, QStringLiteral("a"), false));

    // The range is by index and includes both ends. It removes number 7 with two records and
    // number 9 with one, which leaves 6 - 3 = 3 records and moves number 11 from index 3 to index
    // 1.
    ASSERT_TRUE(doc.deleteSeries(1, 2));

    EXPECT_EQ(doc.archive().SeriesCount, 2u);
    EXPECT_EQ(doc.archive().RecordCount, 3u);
    EXPECT_EQ(GetCurSeriesNum(doc.archive(), 1), 11u);
    EXPECT_EQ(doc.comment(0), QStringLiteral("пять"));
    EXPECT_EQ(doc.comment(1), QStringLiteral("одиннадцать\r\nвторая строка"));
    // The keys are series numbers, so the comment of series 11 keeps its key although its index
    // has changed. The keys 7 and 9 must go, or a later series with such a number would inherit
    // their texts.
    EXPECT_EQ(commentKeys(commentPath()), (QStringList{"5", "11"}));
    EXPECT_TRUE(doc.modified());
}

TEST_F(Document, DeletingSeriesThatAreNotThereChangesNothing) {
    auto a = archiveWithSeries({5, 7, 7, 9, 11, 11});
    const QByteArray comments = commentFileOf(*a, {{0, QStringLiteral("пять")}});
    ASSERT_TRUE(doc.replace(std::move(a), comments, QStringLiteral("a"), false));
    const QByteArray before = archiveBytes(doc.archive());
    // In turn: top below bottom, a start before the first series, an end one past the last index
    // 3, and a range wholly past the end. A range that is only partly valid is refused as a whole,
    // not clipped.
    const std::pair<int, int> cases[] = {{2, 1}, {-1, 0}, {0, 4}, {4, 4}};
    for (const auto& [top, bottom] : cases) {
        SCOPED_TRACE(testing::Message() << top << ".." << bottom);
        EXPECT_FALSE(doc.deleteSeries(top, bottom));
        EXPECT_TRUE(archiveBytes(doc.archive()) == before);
        EXPECT_EQ(iniText(bytesOf(commentPath())), iniText(comments));
        EXPECT_FALSE(doc.modified());
    }
}

TEST_F(Document, CommentFileIsMadeInTheFolderWhenTheFirstCommentIsWritten) {
    ASSERT_TRUE(doc.replace(archiveWithSeries({5, 7}), {}, QStringLiteral("a"), false));
    EXPECT_TRUE(doc.comment(1).isEmpty());
    // Neither a project without comments nor reading a comment that does not exist needs the
    // folder, so the function has not been called yet.
    EXPECT_EQ(folderAsked, 0);
    EXPECT_EQ(folderFiles(), QStringList());

    ASSERT_TRUE(doc.setComment(1, QStringLiteral("Первая строка\r\nвторая")));

    EXPECT_EQ(folderFiles(), QStringList{"Comment.ini"});
    EXPECT_EQ(doc.commentFileName(), commentPath());
    // UTF-16LE with a byte order mark, line breaks of the comment as U+0001.
    const QString text = iniText(bytesOf(commentPath()));
    EXPECT_TRUE(text.contains(QStringLiteral("[Comment]\r\n"))) << text.toStdString();
    // The key 7 is the number of the series at index 1. The \r\n pair becomes a single U+0001
    // because a raw line break would end the value in the ini file.
    EXPECT_TRUE(text.contains(QStringLiteral("7=Первая строка\u0001вторая"))) << text.toStdString();
    EXPECT_EQ(doc.comment(1), QStringLiteral("Первая строка\r\nвторая"));
    EXPECT_TRUE(doc.comment(0).isEmpty());

    // An empty text removes the comment.
    ASSERT_TRUE(doc.setComment(1, QString()));
    EXPECT_TRUE(doc.comment(1).isEmpty());
    // The key itself is gone, not left behind with an empty value.
    EXPECT_EQ(commentKeys(commentPath()), QStringList());
}

TEST_F(Document, CommentOutsideTheSeriesIsRefused) {
    auto a = archiveWithSeries({5, 7});
    const QByteArray comments = commentFileOf(*a, {{0, QStringLiteral("пять")}});
    ASSERT_TRUE(doc.replace(std::move(a), comments, QStringLiteral("a"), false));

    // Two series have the indexes 0 and 1, so 2 is the first one past the end.
    EXPECT_FALSE(doc.setComment(2, QStringLiteral("чужой")));
    EXPECT_FALSE(doc.setComment(-1, QStringLiteral("чужой")));
    EXPECT_EQ(iniText(bytesOf(commentPath())), iniText(comments));
}

TEST_F(Document, WithoutCommentFolderCommentsAreRefusedAndNothingIsWritten) {
    for (const bool withFunction : {false, true}) {
        SCOPED_TRACE(withFunction ? "the folder is empty" : "no folder function");
        ProjectDocument homeless;
        if (withFunction)
            homeless.setCommentFolder([] { return QString(); });
        // Without comments there is nothing to lose, so replace() succeeds even though no folder
        // is available.
        ASSERT_TRUE(homeless.replace(archiveWithSeries({5, 7}), {}, QStringLiteral("a"), false));
        EXPECT_FALSE(homeless.setComment(0, QStringLiteral("текст")));
        EXPECT_TRUE(homeless.comment(0).isEmpty());
        EXPECT_TRUE(homeless.commentFileName().isEmpty());
    }
    // An empty project takes no comment either.
    EXPECT_FALSE(doc.setComment(0, QStringLiteral("текст")));
    EXPECT_EQ(folderFiles(), QStringList());
}

TEST_F(Document, ModifiedAndFileNameAreAnnouncedOnlyWhenTheyChange) {
    // One row of a script: the steps run in order on the same document, and each starts from the
    // state the one before left. Inserting or moving a row can change what later rows must
    // announce.
    struct Step {
        const char* what;
        std::function<void(ProjectDocument&)> change;
        QStringList announced;
    };
    const Step steps[] = {
        {"unmodified again", [](ProjectDocument& d) { d.setModified(false); }, {}},
        {"modified", [](ProjectDocument& d) { d.setModified(true); }, {"modified 1"}},
        {"modified again", [](ProjectDocument& d) { d.setModified(true); }, {}},
        {"named",
         [](ProjectDocument& d) { d.setFileName(QStringLiteral("a.vrk12")); },
         {"name a.vrk12"}},
        {"same name", [](ProjectDocument& d) { d.setFileName(QStringLiteral("a.vrk12")); }, {}},
        {"replaced, same name and flag",
         [](ProjectDocument& d) {
             d.replace(archiveWithSeries({5, 5, 7}), {}, QStringLiteral("a.vrk12"), true);
         },
         {}},
        {"replaced, new name, unmodified",
         [](ProjectDocument& d) {
             // The flag is still set from the "modified" step, so this row announces both its fall
             // and the new name.
             d.replace(archiveWithSeries({5, 5, 7}), {}, QStringLiteral("b.vrk12"), false);
         },
         {"modified 0", "name b.vrk12"}},
        {"drop left out", [](ProjectDocument& d) { d.toggleExclusion(0, 0); }, {"modified 1"}},
        {"drop taken back", [](ProjectDocument& d) { d.toggleExclusion(0, 0); }, {}},
        {"name tables read",
         [](ProjectDocument& d) {
             // The flag is set since the drop was left out. Reading name tables must not clear it,
             // which would appear as "modified 0".
             const auto names = makeArchive();
             d.setSoilNames(names->SoilNames);
             d.setObjectNames(names->ObjectNames);
         },
         {}},
        {"started over, same name",
         [](ProjectDocument& d) { d.startOver("b.vrk12"); },
         {"modified 0"}},
        {"closed", [](ProjectDocument& d) { d.close(); }, {"name "}},
        {"closed again", [](ProjectDocument& d) { d.close(); }, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        announced.clear();
        step.change(doc);
        // Sorting leaves the order of the two signals open, so the expected lists have to be in
        // sorted order: "modified" before "name".
        announced.sort();
        EXPECT_EQ(announced, step.announced);
    }
}

} // namespace
