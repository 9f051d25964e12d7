#pragma once
// The GOST R 59866 documents: the measurement log, the protocol of the deformation modulus
// Evd and the protocol of the compaction coefficient Ku, as report descriptions filled from
// the archive, the header fields and the range statistics. Also the protocol window's own
// texts, which the documents share.

#include "model/archive.h"
#include "reports/reportmodel.h"

#include <QString>

enum class ProtocolText {
    Caption,
    GroupTitles,
    GroupProtocol,
    GroupSignatures,
    GroupSeries,
    SiteLabel,
    FirmLabel,
    LengthLabel,
    ThicknessLabel,
    HumidityLabel,
    EstimatedEvdLabel,
    EstimatedKuLabel,
    SerNumLabel,
    CertificateLabel,
    PostLabel,
    NameLabel,
    LogButton,
    ProtocolButton,
    FirstSeriesHint,
    LastSeriesHint,
    SaveHint,
    EraseHint,
    RequiredFields,
    // The documents' own titles.
    LogTitle,
    ProtocolTitle,
    LayerTitle,
    SoilTitle,
    CoordinateTitle,
    MeasDateTitle,
    GaugeAbstractTitle,
    NameTitle,
    VrkTitle,
    SerNumTitle,
    DataTitle,
    DataSerNumTitle,
    StrikeNumTitle,
    STitle,
    SavgTitle,
    EvdTitle,
    EvdTotalMidTitle1,
    KuTotalMidTitle1,
    EvdTotalMidTitle2,
    KuTotalMidTitle2,
    VevdTitle1,
    VkuTitle1,
    VevdTitle2,
    VkuTitle2,
};

// Russian for language 0, English otherwise.
QString protocolText(ProtocolText id, int language);

// What an empty remembered list shows; such a field is missing.
inline const QString EmptyListText = QStringLiteral("...");

struct ProtocolFields {
    QString objectName = EmptyListText, firmName = EmptyListText, serNumVrk = EmptyListText,
            sertificat = EmptyListText, post1 = EmptyListText, post2 = EmptyListText,
            initials1 = EmptyListText, initials2 = EmptyListText;
    QString length = QStringLiteral("1000"), thickness = QStringLiteral("10"),
            humidity = QStringLiteral("20"), estimatedEvd = QStringLiteral("80"),
            estimatedKu = QStringLiteral("1.0");

    // By the settings key (ObjectName, FirmName, VrkSerNum, Sertificat, Post1, Post2,
    // Initials1, Initials2, Length, Thickness, Humydity, EstimatedEvd, EstimatedKu); false for
    // an unknown key.
    bool set(const QString& key, const QString& value);
};

enum class ProtocolKind { Log, Evd, Ku };

// The log needs the construction site; the protocols need every list field. A field showing
// the empty-list text is missing; an empty field passes.
bool protocolFieldsComplete(ProtocolKind kind, const ProtocolFields& fields);

// Series positions first…last (none when first is after last).
Report::Description protocolReport(const Archive& a, ProtocolKind kind, int first, int last,
                                   const ProtocolFields& fields, int language);
