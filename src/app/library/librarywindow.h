#pragma once
// The Library window: the series of every project in the library, filtered (date range,
// object, soil, comment text, Evd and Ku ranges, verdict, a coordinate box, project file),
// sorted by a click on a column head, with the statistics of the filtered set (n, mean, min,
// max, s, V, q10 of Evd and Ku as the lot statistics define them, for the whole set or by
// object, soil or month). Double-click or Enter opens the series' project at that series
// (through the main window, which asks about unsaved changes first). The filtered set exports
// to CSV, GeoJSON and a PDF list; "Add folder…" adds every project under a folder in a thread
// of its own, with a progress bar and Cancel. One window at a time; it frees itself on
// closing, Escape closes it (or first stops a running add).

#include "library/library.h"

#include <QStringList>
#include <QWidget>

#include <atomic>
#include <memory>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;
class QThread;
class QTimer;
class LibraryTableModel;
class WindowContext;

class TfrmLibrary : public QWidget {
    Q_OBJECT

public:
    explicit TfrmLibrary(WindowContext& context);
    ~TfrmLibrary() override;

    // The open window; null while it is closed.
    static TfrmLibrary* instance();

    // Opens the library the settings name again (after a change of the settings).
    void reopen();
    // Reads the rows and the statistics again (after an add elsewhere).
    void reload();
    // The filter as the fields give it; nullopt (with the field named in the problem line)
    // while a field holds no number.
    std::optional<Library::LibraryFilter> filterFromFields();
    // Applies the fields now (they apply by themselves a moment after each change).
    void applyFilter();
    // Opens the project of row `row` of the table at its series.
    void openRow(int row);
    // Adds every project under `folder` (the button asks for it first).
    void addFolder(const QString& folder);
    bool adding() const { return addThread_ != nullptr; }
    void cancelAdd();
    // Asks for a file and writes the filtered set to it (CSV, GeoJSON or PDF by the filter or
    // extension chosen).
    void exportFiltered();
    bool exportTo(const QString& path, int format); // 0 CSV, 1 GeoJSON, 2 PDF
    void editSettings();

    // The statistics strip's texts: the head, then a line per group.
    QStringList statisticsHeader() const;
    QList<QStringList> statisticsRows() const;

    Library::Database& database() { return *db_; }
    LibraryTableModel* model() const { return model_; }

    QLabel* labelProblem = nullptr;
    QGroupBox* groupFilter = nullptr;
    QDateEdit* editFrom = nullptr;
    QDateEdit* editTo = nullptr;
    QLineEdit* editObject = nullptr;
    QLineEdit* editSoil = nullptr;
    QLineEdit* editText = nullptr;
    QLineEdit* editProject = nullptr;
    QComboBox* comboVerdict = nullptr;
    QLineEdit* editEvdMin = nullptr;
    QLineEdit* editEvdMax = nullptr;
    QLineEdit* editKuMin = nullptr;
    QLineEdit* editKuMax = nullptr;
    QLineEdit* editLat1 = nullptr;
    QLineEdit* editLat2 = nullptr;
    QLineEdit* editLon1 = nullptr;
    QLineEdit* editLon2 = nullptr;
    QPushButton* btnClear = nullptr;
    QTableView* gridSeries = nullptr;
    QComboBox* comboGroup = nullptr;
    QTableWidget* gridStatistics = nullptr;
    QLabel* labelCount = nullptr;
    QProgressBar* progressAdd = nullptr;
    QPushButton* btnCancelAdd = nullptr;
    QPushButton* btnAddFolder = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnSettings = nullptr;
    QPushButton* btnClose = nullptr;

signals:
    // An add of a folder has ended (done, cancelled or failed); its status text is shown.
    void addFinished();

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    void setCaptions();
    void refreshStatistics();
    void showProblem(const QString& text);
    void showCount();
    void fitColumns();
    void addDone(const Library::FolderAddResult& r, const QString& openError);

    WindowContext& context_;
    std::unique_ptr<Library::Database> db_;
    LibraryTableModel* model_ = nullptr;
    QTimer* applyTimer_ = nullptr;
    QString openProblem_;
    bool columnsFitted_ = false;
    QString fieldProblem_;
    Library::Statistics statistics_;
    QThread* addThread_ = nullptr;
    std::shared_ptr<std::atomic<bool>> cancel_;
};
