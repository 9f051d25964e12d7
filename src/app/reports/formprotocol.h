#pragma once
// The protocol window: the range of series, the header fields with their remembered lists, and
// the three documents (measurement log, Evd and Ku protocols) in the preview.

#include "app/reports/reportpreview.h"
#include "reports/protocolreports.h"

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class IniFile;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

class TfrmProtocol : public QWidget {
    Q_OBJECT
public:
    // `seriesTexts`: column 0 of every data row of the results table; `first`, `last`: the
    // series positions of the table selection's top and bottom rows. `exportStart` tells the
    // previews where their export dialogs open and what they propose, asked at each preview.
    TfrmProtocol(const Archive& archive, IniFile& settings, const QStringList& seriesTexts,
                 int first, int last, std::function<ReportExportStart()> exportStart,
                 QWidget* parent);
    ~TfrmProtocol() override;

    // The open window, if any (at most one exists).
    static TfrmProtocol* instance();

    QComboBox *sComboBoxA, *sComboBoxB;
    QComboBox *sComboBoxObjectName, *sComboBoxFirmName, *sComboBoxSerNumVrk, *sComboBoxCertificate,
        *sComboBoxPost1, *sComboBoxPost2, *sComboBoxInitial1, *sComboBoxInitial2;
    QLineEdit *EditLength, *EditThickness, *EditHumidity, *EditEstimatedEvd, *EditEstimatedKu;
    QPushButton *sButtonLogPreview, *sButtonProtocolVePreview, *sButtonProtocolKuPreview,
        *sButtonClose;

    void sbSaveClick(QComboBox* box);
    void sbEraseClick(QComboBox* box);
    void sButtonLogPreviewClick();
    void sButtonProtocolVePreviewClick();
    void sButtonProtocolKuPreviewClick();
    // The fields as the documents print them.
    ProtocolFields fields() const;
    // Every save and erase button, beside its box.
    QList<QToolButton*> saveButtons, eraseButtons;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct RememberedList {
        QString key;
        int maximum;
    };
    void FormCreate(const QStringList& seriesTexts, int first, int last);
    // Sets a caption now and again at every switch of language.
    void retranslated(std::function<void()> setCaption);
    std::vector<std::function<void()>> captions_;
    void FormClose();
    void preview(ProtocolKind kind);
    QWidget* listRow(QComboBox* box);
    void writeSingleList(QComboBox* box, const RememberedList& list);
    void writeSharedList(QComboBox* first, QComboBox* second, const RememberedList& list);

    const Archive& archive_;
    IniFile& settings_;
    std::function<ReportExportStart()> exportStart_;
};
