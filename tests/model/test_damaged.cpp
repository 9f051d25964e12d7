// Damaged project files: every byte flipped, every length cut short. Reading never crashes, and
// either rejects the file (and then leaves the archive empty, with a reason to show) or reads
// exactly what was written.

#include "support/fixtures.h"

#include "i18n/messages.h"
#include "model/projectfile.h"
#include "model/synth.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

struct Written {
    QByteArray bytes;
    std::unique_ptr<Archive> archive;
    QByteArray comments;
};

// A small project with a comment: one record (each read clears the whole archive first, so
// thousands of reads of a bigger file would take long).
Written smallProject() {
    Written w;
    w.archive = std::make_unique<Archive>();
    synthesizeArchive(*w.archive, 1, 21);
    w.comments = synthesizeComments(*w.archive, 21);
    QTemporaryDir dir;
    const QString path = dir.filePath("small.vrk12");
    EXPECT_TRUE(writeProjectFile(path, *w.archive, w.comments));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    w.bytes = file.readAll();
    return w;
}

// `comments`: what the comment block must read as when the file is accepted (the block is
// outside the checksum, so a damaged byte there is the one change that can pass).
::testing::AssertionResult readsAsWrittenOrIsRejected(const QByteArray& bytes,
                                                      const Written& original, Archive& a,
                                                      const QByteArray& comments) {
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    const ProjectReadResult r = readProjectFile(in, a);
    if (r.ok()) {
        if (a.RecordCount != original.archive->RecordCount ||
            std::memcmp(a.Records, original.archive->Records,
                        a.RecordCount * sizeof(GaugeRecord)) != 0 ||
            std::memcmp(a.SoilNames, original.archive->SoilNames, 2 * NameTableSize) != 0)
            return ::testing::AssertionFailure() << "accepted, but not the records written";
        if (r.comments != comments)
            return ::testing::AssertionFailure() << "accepted, but not the comments written";
        return ::testing::AssertionSuccess();
    }
    if (projectReadErrorText(r).isEmpty())
        return ::testing::AssertionFailure() << "rejected without a reason";
    if (a.RecordCount != 0 || a.SeriesCount != 0)
        return ::testing::AssertionFailure() << "rejected, but the archive is not empty";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(DamagedProjectFile, EveryFlippedByteIsRejectedOrHarmless) {
    const Written original = smallProject();
    ASSERT_FALSE(original.comments.isEmpty());
    auto a = std::make_unique<Archive>();
    // Header 32, name tables 420, the record, the checksum 4, then the comment block.
    const qsizetype commentsStart = 456 + qsizetype(sizeof(GaugeRecord));
    ASSERT_EQ(original.bytes.mid(commentsStart), original.comments);
    int accepted = 0;
    for (qsizetype i = 0; i < original.bytes.size(); ++i) {
        QByteArray damaged = original.bytes;
        damaged[i] = char(damaged[i] ^ 0x5A);
        const QByteArray comments =
            damaged.mid(commentsStart, original.comments.size()); // as they now stand
        ASSERT_TRUE(readsAsWrittenOrIsRejected(damaged, original, *a, comments)) << "byte " << i;
        if (a->RecordCount != 0) {
            ++accepted;
            EXPECT_GE(i, commentsStart) << "a damaged byte outside the comments passed";
            EXPECT_LT(i, commentsStart + original.comments.size());
        }
    }
    EXPECT_LE(accepted, original.comments.size());
}

TEST(DamagedProjectFile, EveryShorterFileIsRejected) {
    const Written original = smallProject();
    auto a = std::make_unique<Archive>();
    for (qsizetype length = 0; length < original.bytes.size(); ++length) {
        ASSERT_TRUE(readsAsWrittenOrIsRejected(original.bytes.left(length), original, *a,
                                               original.comments))
            << "length " << length;
        ASSERT_EQ(a->RecordCount, 0u) << "length " << length;
    }
    // And the whole file reads back.
    ASSERT_TRUE(readsAsWrittenOrIsRejected(original.bytes, original, *a, original.comments));
    EXPECT_EQ(a->RecordCount, 1u);
}

// The reason given for a rejected file names what is wrong with it, in both languages.
TEST(DamagedProjectFile, TheReasonSaysWhatIsWrong) {
    const Written original = smallProject();
    const auto reasonFor = [&](const QByteArray& bytes, int language) {
        auto a = std::make_unique<Archive>();
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        const ProjectReadResult r = readProjectFile(in, *a);
        EXPECT_FALSE(r.ok());
        return projectReadReason(r, language);
    };
    const QString whole = QLocale(QLocale::English).toString(qlonglong(original.bytes.size()));
    const QString wholeRu = QLocale(QLocale::Russian).toString(qlonglong(original.bytes.size()));
    EXPECT_EQ(reasonFor(original.bytes.left(1234), LangEnglish),
              "the file ends after 1,234 of " + whole +
                  " bytes — it may have been cut off while copying");
    EXPECT_EQ(reasonFor(original.bytes.left(1234), LangRussian),
              QString::fromUtf8("файл обрывается после ") +
                  QLocale(QLocale::Russian).toString(1234) + QString::fromUtf8(" из ") + wholeRu +
                  QString::fromUtf8(" байт — возможно, он был обрезан при копировании"));
    QByteArray flipped = original.bytes;
    flipped[500] = char(flipped[500] ^ 1);
    EXPECT_TRUE(reasonFor(flipped, LangEnglish).startsWith("the checksum does not match"));
    EXPECT_TRUE(reasonFor(flipped, LangRussian)
                    .startsWith(QString::fromUtf8("контрольная сумма не совпадает")));
    EXPECT_TRUE(reasonFor(original.bytes.left(20), LangEnglish).contains("only 20 bytes long"));
    EXPECT_TRUE(reasonFor(original.bytes + "x", LangEnglish).contains("something was added"));
    QByteArray other = original.bytes;
    other[0] = 'X';
    EXPECT_TRUE(reasonFor(other, LangEnglish).startsWith("this is not a project file"));
    // The tool's line is the English reason.
    QBuffer in;
    in.setData(original.bytes.left(1234));
    in.open(QIODevice::ReadOnly);
    auto a = std::make_unique<Archive>();
    EXPECT_EQ(projectReadErrorText(readProjectFile(in, *a)),
              reasonFor(original.bytes.left(1234), LangEnglish));
}
