/*
 * Lets tests run a converter without a real window. TestHost answers both callback interfaces,
 * recording calls in public lists and steering replies through public fields that a test sets
 * beforehand. It shares the caller's Archive by reference, so that archive must outlive the host.
 * The drop and series builders nest into each other to describe input, and filesBelow shows what
 * ended up on disk.
 */
#pragma once
// What the converter tests share: a host that keeps everything the converter tells its
// window, and small builders of phone projects.

#include "support/vrkgenerator.h"

#include "model/archive.h"
#include "model/projectconverter.h"
#include "model/projectfile.h"

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

inline QString u8(const char* text) {
    return QString::fromUtf8(text);
}

inline std::unique_ptr<Archive> zeroedArchive() {
    auto a = std::make_unique<Archive>();
    // Wiping after construction zeroes padding and uninitialized fields too, and also discards any
    // non-zero defaults; the void* cast marks the bytewise overwrite as intended.
    std::memset(static_cast<void*>(a.get()), 0, sizeof(Archive));
    return a;
}

// Everything the converter tells its window, kept for the test to look at.
class TestHost : public ConverterHost, public UserInterface {
public:
    TestHost(Archive& archive, QString temp) : temp(std::move(temp)), archive_(archive) {}

    QString temp;
    bool overwrite = true;
    int closed = 0;
    // Errors land in statuses as well, in call order, so a test cannot tell the two apart there.
    QStringList statuses, messages, questions;
    std::vector<std::pair<int, bool>> progressCalls;
    std::function<void()> onMessage;

    void beforeImport() override {
        ++closed;
        archive_.clearCounts();
    }
    bool question(const QString& text, bool defaultYes, Look look) override {
        questions << text;
        // The overwrite question is a warning with No preselected.
        EXPECT_FALSE(defaultYes);
        EXPECT_EQ(look, Look::Warning);
        return overwrite;
    }
    void status(const QString& text) override { statuses << text; }
    void history(const QString&) override {}
    void error(const QString& text) override { statuses << text; }
    void warning(const QString& text) override {
        messages << text;
        // Runs after the text is stored, so the callback already sees the new message last in the
        // list.
        if (onMessage)
            onMessage();
    }
    void progress(int position, int maximum, bool visible) override {
        EXPECT_EQ(maximum, 100);
        progressCalls.emplace_back(position, visible);
    }
    QString temporaryFolder() override {
        // The folder is created on demand; an empty string is returned both when temp is empty and
        // when creation fails.
        if (!temp.isEmpty() && !QDir().mkpath(temp))
            return QString();
        return temp;
    }
    bool saveArchive(const Archive& archive, const QString& path) override {
        return writeProjectFile(path, archive, QByteArray());
    }

private:
    Archive& archive_;
};

inline QStringList filesBelow(const QString& folder) {
    QStringList files;
    // Hidden and system files count too, so leftovers cannot go unnoticed; the order is
    // unspecified, so sort before comparing lists.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// Values stay text, so a test can also pass malformed numbers.
inline VrkDrop drop(const char* ed, const char* smax = "0.5") {
    VrkDrop d;
    d.ed = u8(ed);
    d.smax = u8(smax);
    return d;
}

inline VrkSeries series(int number, const char* groundType, std::vector<VrkDrop> drops) {
    VrkSeries s;
    s.number = QString::number(number);
    s.groundType = u8(groundType);
    s.drops = std::move(drops);
    return s;
}
