#pragma once
// A small ini-file reader and writer, as Windows programs know them: sections and keys
// compared without regard to case, the order of sections and keys kept, and every line the
// program does not understand (comments, blank lines, junk) kept as it was.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class IniFile {
public:
    enum class Encoding { Utf8, Utf16LE };

    // An ini file bound to a path; nothing is read until load(). A file that does not exist
    // is an empty ini file. writeEncoding chooses the form written back: UTF-8 (without BOM)
    // or UTF-16LE with a BOM.
    explicit IniFile(QString path = {}, Encoding writeEncoding = Encoding::Utf8);
    ~IniFile();
    IniFile(const IniFile&);
    IniFile& operator=(const IniFile&);

    const QString& fileName() const;
    void setFileName(const QString& path);
    Encoding writeEncoding() const;
    void setWriteEncoding(Encoding e);

    // Reads the bound file. Returns false only when the file exists but cannot be read;
    // a missing file gives an empty ini and true.
    bool load();
    // Replaces the content with the parsed bytes: UTF-16 with a BOM (LE or BE), UTF-8 with
    // or without a BOM, else Windows-1251.
    void loadFromBytes(const QByteArray& bytes);
    // The content as written to disk (in writeEncoding, with BOM for UTF-16LE, CR LF lines).
    QByteArray toBytes() const;

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = {}) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // "1"/"0" as Windows writes them; also accepts true/false, yes/no.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;
    double readFloat(const QString& section, const QString& key, double defaultValue) const;

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // Every write is on disk when the call returns (temporary file + rename), unless an
    // UpdateBatch is open; the return value says whether the file could be written
    // (always true for an ini without a file name).
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value);
    bool deleteKey(const QString& section, const QString& key);
    bool eraseSection(const QString& section);

    // Writes the whole file now.
    bool save() const;

    // Groups many writes into one disk write, made when the batch ends.
    class UpdateBatch {
    public:
        explicit UpdateBatch(IniFile& ini);
        ~UpdateBatch();
        UpdateBatch(const UpdateBatch&) = delete;
        UpdateBatch& operator=(const UpdateBatch&) = delete;

    private:
        IniFile& ini_;
    };

private:
    bool changed();
    struct Data;
    std::unique_ptr<Data> d;
};
