/*
 * Builds the measurement log and the protocol, the latter for either Evd or Ku, over a range of
 * series. protocolReport creates a Builder, whose constructor sets up the page and gathers the
 * range's statistics and drops, and whose build() fills the bands of a Description: title, general
 * fields, column heads, data rows, averages and signature lines. Labels come from a bilingual
 * table indexed by ProtocolText. The user's entries arrive in ProtocolFields, filled by key
 * through set(); protocolFieldsComplete is a separate check for the caller, since the report is
 * built whether or not the fields are filled.
 */
#include "reports/protocolreports.h"

#include "i18n/messages.h"
#include "model/model.h"
#include "model/reportstats.h"

#include <array>

#include <QRegularExpression>

using namespace Report;

namespace {

// Indexed by the value of ProtocolText, with Russian first and English second in each pair. An
// entry added, removed or moved here needs the same change in the enumeration; the assertion below
// notices a wrong length but not a wrong order.
constexpr std::array<std::array<const char16_t*, 2>, 47> Texts = {{
    {u"Печать протокола по ГОСТ Р 59866", u"Printing of the protocol according to GOST R 59866"},
    {u"Общая информация для заголовков", u"General information for titles"},
    {u"Информация для формирования протокола", u"Information for the protocol"},
    {u"Подписи", u"Signatures"},
    {u"Номера выводимых серий", u"Output series numbers"},
    {u"Наименование объекта строительства", u"Name of the construction site"},
    {u"Наименование организации", u"Name of the organization"},
    {u"Протяженность измерительного участка, м", u"The length of the measuring section, m"},
    {u"Толщина конструктивного слоя, см", u"The thickness of the structural layer, cm"},
    {u"Влажность грунта земляного полотна, %", u"Soil moisture of the roadbed, %"},
    {u"Расчетное значение модуля упругости, МПа", u"The estimated value Evd, MPa"},
    {u"Расчетное значение коэф. уплотнения", u"The estimated value Ku"},
    {u"Серийный номер прибора ВРК-1.2", u"Serial number of the VRK-1.2"},
    {u"Свидетельство о поверке", u"Verification certificate"},
    {u"Должность", u"Post"},
    {u"Ф.И.О", u"Full name"},
    {u"Предпросмотр и печать журнала", u"Preview and print of the log"},
    {u"Предпросмотр и печать протокола", u"Preview and print of the protocol"},
    {u"Первая выводимая серия сбросов", u"The first series of load drops"},
    {u"Последняя выводимая серия сбросов", u"The last series of load drops"},
    {u"Сохранение строки в список", u"Saving a line to a list"},
    {u"Удаление строки из списка", u"Deleting a line from the list"},
    {u"Заполните необходимые поля (названия, должности, фамилии)",
     u"Fill in the required fields (names, positions, surnames)"},
    {u"Журнал измерений методом динамического нагружения",
     u"The journal of measurements by the method of dynamic loading"},
    {u"Протокол измерения показателей деформативности",
     u"Protocol for measuring deformability indicators"},
    {u"Наименование конструктивного слоя", u"Name of the structural layer"},
    {u"Материал конструктивного слоя", u"The material of the structural layer"},
    {u"Место проведения измерений", u"Place of measurement"},
    {u"Дата проведения измерений", u"Date of measurement"},
    {u"Штамповая установка динамического нагружения", u"Dynamic loading stamping plant"},
    {u"Наименование", u"Name"},
    {u"ВРК-1.2", u"VRK-1.2"},
    {u"Серийный номер", u"Serial number"},
    {u"Показатели деформативности при динамическом нагружении",
     u"Indicators of deformability under dynamic loading"},
    {u"Серия №", u"Series №"},
    {u"Сброс №", u"Drop №"},
    {u"S, мм", u"S, mm"},
    {u"Sср, мм", u"Savg, mm"},
    {u"Evd, МПа", u"Evd, MPa"},
    {u"Среднее значение модуля деформации (Evd) на участке",
     u"The average value of the deformation modulus (Evd) at the site"},
    {u"Среднее значение коэффициента уплотнения (Ku) на участке",
     u"The average value of the compaction coefficient (Ku) at the site"},
    {u"Среднее значение модуля деформации", u"The average value of the deformation modulus"},
    {u"Среднее значение коэффициента уплотнения",
     u"The average value of the compaction coefficient"},
    {u"Однородность модуля деформации V(Evd) на участке",
     u"Uniformity of the deformation modulus V(Evd) at the site"},
    {u"Однородность коэффициента уплотнения V(Ku) на участке",
     u"Uniformity of the compaction coefficient V(Ku) at the site"},
    {u"Однородность модуля деформации", u"Uniformity of the deformation modulus"},
    {u"Однородность коэффициента уплотнения", u"Uniformity of the compaction coefficient"},
}};

// VkuTitle2 has to stay the last enumerator for this to hold: with 47 texts its value must be 46.
static_assert(Texts.size() == size_t(ProtocolText::VkuTitle2) + 1);

// Geometry of both documents, in report pixels.
constexpr double TitleColumn = 300;
constexpr double RowHeight = 20;
// The protocol sets its data in two groups side by side, each 90 mm wide and starting 100 mm
// apart, which leaves a gap of 10 mm. heads() and the data rows both work from these two values,
// so that the heads stay above their columns.
const double DataColumnPitch = mmToPx(100);
const double DataGroupWidth = mmToPx(90);

// What a list box shows when its list is empty is no value: the document leaves the field
// blank (for a signature, a line to sign on).
QString printed(const QString& field) {
    return field == EmptyListText ? QString() : field;
}

// A typed number ("1.0", "0,95") with the document's decimal separator; other texts as typed.
QString typedNumber(const QString& field, int language) {
    // The pattern covers the whole field: an optional sign, digits and at most one fraction. A
    // range such as "5-7" or a text with a unit does not match and is printed as typed, or left
    // blank when it is the text of an empty list.
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?\\d+([.,]\\d+)?\\s*$"));
    if (!number.match(field).hasMatch())
        return printed(field);
    // Replacing both characters is harmless, as the pattern lets through one separator at most.
    // With a decimal comma "1.0" becomes "1,0" and "0,95" stays as it is.
    QString text = field.trimmed();
    return text.replace(u'.', documentDecimalPoint(language))
        .replace(u',', documentDecimalPoint(language));
}

CellStyle textStyle(Qt::Alignment align, bool bold = false) {
    CellStyle s;
    // Callers give only the horizontal alignment; vertical centring is added here.
    s.align = align | Qt::AlignVCenter;
    s.bold = bold;
    return s;
}

// For text outside the ruled tables, such as titles, signatures and the footer: the same as
// textStyle but without a frame and with its own size.
CellStyle looseStyle(Qt::Alignment align, bool bold = false, double size = 10) {
    CellStyle s = textStyle(align, bold);
    s.frame = false;
    s.pointSize = size;
    return s;
}

// Serves for one document: build() appends to d_, so a second call would repeat the rows. The
// private methods append to the bands of d_ as they go, so the order of their calls is the order
// on paper. The fields are held by reference and must outlive the object.
class Builder {
public:
    Builder(const Archive& a, ProtocolKind kind, int first, int last, const ProtocolFields& f,
            int language)
        : kind_(kind), f_(f), lang_(language) {
        // The margins are set before the printable width is read; the title, the field tables and
        // the log's columns are all laid out from that width.
        d_.marginsMm = QMarginsF(15, 5, 5, 5);
        d_.decimalPoint = documentDecimalPoint(language);
        width_ = d_.printableWidthPx();
        // Both calls must get the same range, or the averages would describe other series than the
        // rows listed above them.
        stats_ = rangeStatistics(a, first, last, language);
        series_ = protocolSeries(a, first, last);
    }

    Description build() {
        const bool log = kind_ == ProtocolKind::Log;
        d_.title = t(log ? ProtocolText::LogTitle : ProtocolText::ProtocolTitle);
        d_.reportTitle << Row{
            {Cell{d_.title, width_, looseStyle(Qt::AlignHCenter, true, 12)}}, 0, 30};
        // Each kind other than Log goes to buildProtocol, which tells Ku from Evd itself.
        if (log)
            buildLog();
        else
            buildProtocol();
        CellStyle footer = looseStyle(Qt::AlignRight);
        d_.pageFooter << Row{
            {Cell{PageField + QStringLiteral(" / ") + TotalPagesField, width_, footer}}, 0, 20};
        d_.pageFooterFromPage2 = true;
        // On the first page the heads already stand in beforeData, below the general fields; a
        // page header there as well would show them twice.
        d_.pageHeaderFromPage2 = true;
        return d_;
    }

private:
    QString t(ProtocolText id) const { return protocolText(id, lang_); }
    QString number(double value, int decimals) const {
        return documentFixed(value, decimals, lang_);
    }

    // Appends one framed row of title and value, the value taking what the title column leaves of
    // the width. The table number tells which rows form one table: 1 for the general fields, 2 for
    // the data and its heads, 3 for the averages, 4 for the instrument block.
    void pair(QList<Row>& band, const QString& title, const QString& value, int table) {
        band << Row{{Cell{title, TitleColumn, textStyle(Qt::AlignLeft, true)},
                     Cell{value, width_ - TitleColumn, textStyle(Qt::AlignLeft)}},
                    0,
                    RowHeight,
                    table};
    }

    // A row without cells takes up height only. It is given no table number, so it also separates
    // the tables before and after it.
    void gap(QList<Row>& band, double height = 10) { band << Row{{}, 0, height}; }

    void signatures() {
        gap(d_.summary, 20);
        const std::array<std::pair<QString, QString>, 2> people = {
            std::pair{printed(f_.post1), printed(f_.initials1)},
            std::pair{printed(f_.post2), printed(f_.initials2)}};
        // Each line holds the post, a ruled blank to sign on, and the name. The 440 is the sum of
        // the first two widths, 260 and 180, and must change with them for the line to fill the
        // page width.
        for (const auto& [post, name] : people) {
            CellStyle line = looseStyle(Qt::AlignLeft);
            line.bottomRule = true;
            d_.summary << Row{{Cell{post, 260, looseStyle(Qt::AlignRight)}, Cell{{}, 180, line},
                               Cell{name, width_ - 440, looseStyle(Qt::AlignLeft)}},
                              0,
                              30};
        }
    }

    // Makes one head row for one or more groups of columns standing side by side. The protocol
    // asks for three titles, 90 mm and two groups, which gives three cells of 30 mm, an empty one
    // of 10 mm and three more of 30 mm, seven in all. The log asks for one group over the full
    // width.
    Row heads(const QList<ProtocolText>& titles, double width, int groups) const {
        CellStyle head = textStyle(Qt::AlignHCenter, true);
        head.head = true;
        Row r{{}, 0, RowHeight, 2};
        const double cellWidth = width / titles.size();
        for (int g = 0; g < groups; ++g) {
            if (g > 0) // the gap between the data columns
                r.cells << Cell{{}, DataColumnPitch - width, looseStyle(Qt::AlignLeft)};
            for (ProtocolText id : titles)
                r.cells << Cell{t(id), cellWidth, head};
        }
        // Counts the titles of one group only. In the protocol's seven cells the first three name
        // the columns; the others are the gap and the same titles again.
        r.structuredCells = int(titles.size());
        return r;
    }

    // The column heads above the data, repeated on every later page, and the spreadsheet's
    // heads; none when the range holds no series, so that no head stands without data.
    void addHeads(Row head) {
        if (series_.empty())
            return;
        // Set before the row is copied into the three bands, so that each copy carries it. It
        // keeps the heads on the same page as the first data row.
        head.keepWithNext = true;
        d_.beforeData << head;
        d_.pageHeader << head;
        d_.csvHeads << head;
    }

    // The log is a single table over the full width with one row per drop; the series number and
    // the two averages repeat on the rows of a series.
    void buildLog() {
        pair(d_.beforeData, t(ProtocolText::SiteLabel), printed(f_.objectName), 1);
        pair(d_.beforeData, t(ProtocolText::LayerTitle), stats_.object, 1);
        pair(d_.beforeData, t(ProtocolText::SoilTitle), stats_.soil, 1);
        pair(d_.beforeData, t(ProtocolText::CoordinateTitle), stats_.coordinate, 1);
        pair(d_.beforeData, t(ProtocolText::MeasDateTitle), stats_.measDate, 1);
        gap(d_.beforeData);
        const QList<ProtocolText> titles = {ProtocolText::DataSerNumTitle,
                                            ProtocolText::StrikeNumTitle, ProtocolText::STitle,
                                            ProtocolText::SavgTitle, ProtocolText::EvdTitle};
        addHeads(heads(titles, width_, 1));

        const double cell = width_ / 5;
        const CellStyle plain = textStyle(Qt::AlignHCenter);
        // The key is the position of the series, not its printed number, so the rows of two series
        // that carry the same number can still be told apart.
        for (const ProtocolSeries& s : series_) {
            const QString key = QString::number(s.position);
            const QString no = QString::number(s.seriesNo);
            // Adds one data row for the current series. The flag is set on the three cells whose
            // text is the same for the whole series: its number, the mean S and the mean Evd.
            auto add = [&](const QString& drop, const QString& smax, const QString& smid,
                           const QString& evdmid) {
                d_.data << Row{{Cell{no, cell, plain, true}, Cell{drop, cell, plain},
                                Cell{smax, cell, plain}, Cell{smid, cell, plain, true},
                                Cell{evdmid, cell, plain, true}},
                               0,
                               RowHeight,
                               2,
                               key};
            };
            // A series without drops still gets one row, with its number and four blank cells, so
            // that it does not disappear from the log.
            if (s.drops.empty()) {
                add({}, {}, {}, {});
                continue;
            }
            for (const ProtocolDrop& drop : s.drops)
                add(QString::number(drop.dropNo), number(drop.smax, 3), number(s.meanS, 3),
                    number(s.meanEvd, 1));
        }
        // The averages cover the whole range and have two decimals, while the mean Evd of a single
        // series above has one.
        gap(d_.summary);
        pair(d_.summary, t(ProtocolText::EvdTotalMidTitle1), number(stats_.meanEvd, 2), 3);
        pair(d_.summary, t(ProtocolText::VevdTitle1), number(stats_.vEvd, 2), 3);
        signatures();
    }

    // The Evd and Ku forms share one layout; ku selects the estimated value, the head and content
    // of the third data column, and the averages at the end.
    void buildProtocol() {
        const bool ku = kind_ == ProtocolKind::Ku;
        QList<Row>& b = d_.beforeData;
        pair(b, t(ProtocolText::FirmLabel), printed(f_.firmName), 1);
        pair(b, t(ProtocolText::SiteLabel), printed(f_.objectName), 1);
        pair(b, t(ProtocolText::CoordinateTitle), stats_.coordinate, 1);
        pair(b, t(ProtocolText::MeasDateTitle), stats_.dateRange, 1);
        // Length, thickness, humidity and the estimated value are typed numbers and get the
        // document's decimal separator; names and serial numbers go through printed() instead, so
        // that a point inside them is kept.
        pair(b, t(ProtocolText::LengthLabel), typedNumber(f_.length, lang_), 1);
        pair(b, t(ProtocolText::LayerTitle), stats_.object, 1);
        pair(b, t(ProtocolText::SoilTitle), stats_.soil, 1);
        pair(b, t(ProtocolText::ThicknessLabel), typedNumber(f_.thickness, lang_), 1);
        pair(b, t(ProtocolText::HumidityLabel), typedNumber(f_.humidity, lang_), 1);
        pair(b, t(ku ? ProtocolText::EstimatedKuLabel : ProtocolText::EstimatedEvdLabel),
             typedNumber(ku ? f_.estimatedKu : f_.estimatedEvd, lang_), 1);
        gap(b);
        // The instrument block: its title stands beside three title/value rows.
        const std::array<std::pair<QString, QString>, 3> gauge = {
            std::pair{t(ProtocolText::NameTitle), t(ProtocolText::VrkTitle)},
            std::pair{t(ProtocolText::SerNumTitle), printed(f_.serNumVrk)},
            std::pair{t(ProtocolText::CertificateLabel), printed(f_.sertificat)}};
        const double titleWidth = 240, nameWidth = 180;
        for (int i = 0; i < 3; ++i) {
            CellStyle side = textStyle(Qt::AlignLeft, true);
            // The inner edges of the three cells on the left are left open: below the first, on
            // both sides of the second, above the third. With the title only in the first, they
            // look like one tall cell.
            side.openTop = i > 0;
            side.openBottom = i < 2;
            b << Row{
                {Cell{i == 0 ? t(ProtocolText::GaugeAbstractTitle) : QString(), titleWidth, side},
                 Cell{gauge[size_t(i)].first, nameWidth, textStyle(Qt::AlignLeft, true)},
                 Cell{gauge[size_t(i)].second, width_ - titleWidth - nameWidth,
                      textStyle(Qt::AlignLeft)}},
                0,
                RowHeight,
                4};
        }
        gap(b);
        Row dataTitle{
            {Cell{t(ProtocolText::DataTitle), width_, looseStyle(Qt::AlignHCenter, true)}},
            0,
            RowHeight};
        // Together with the same flag on the heads this forms a chain: title, heads and first data
        // row stay on one page.
        dataTitle.keepWithNext = true;
        b << dataTitle;
        const QList<ProtocolText> titles = {ProtocolText::DataSerNumTitle,
                                            ProtocolText::StrikeNumTitle, ProtocolText::EvdTitle};
        Row head = heads(titles, DataGroupWidth, 2);
        // The heads are made with the Evd title and renamed here, in both groups, by comparing the
        // text. This has to come before addHeads, which copies the row into three bands.
        if (ku) {
            for (Cell& c : head.cells)
                if (c.text == t(ProtocolText::EvdTitle))
                    c.text = QStringLiteral("Ku");
        }
        addHeads(head);

        d_.dataColumns = 2;
        d_.dataColumnWidth = DataColumnPitch;
        // A data row describes one group only, three cells of 30 mm, the same width heads() works
        // out for its titles; dataColumns set to 2 is what makes the rows run in two columns.
        const double cell = DataGroupWidth / 3;
        const CellStyle plain = textStyle(Qt::AlignHCenter);
        for (const ProtocolSeries& s : series_) {
            const QString no = QString::number(s.seriesNo);
            const QString key = QString::number(s.position);
            // As in the log, a series without drops keeps a row with its number.
            if (s.drops.empty())
                d_.data << Row{
                    {Cell{no, cell, plain}, Cell{{}, cell, plain}, Cell{{}, cell, plain}},
                    0,
                    RowHeight,
                    2,
                    key};
            // The number is repeated on each row and no cell is flagged, unlike in the log. Ku is
            // printed with two decimals and Evd with three.
            for (const ProtocolDrop& drop : s.drops)
                d_.data << Row{{Cell{no, cell, plain},
                                Cell{QString::number(drop.dropNo), cell, plain},
                                Cell{ku ? number(drop.ku, 2) : number(drop.evd, 3), cell, plain}},
                               0,
                               RowHeight,
                               2,
                               key};
        }
        gap(d_.summary);
        // Only the quantity the protocol is about is summed up: its mean and its uniformity, both
        // with two decimals.
        pair(d_.summary, t(ku ? ProtocolText::KuTotalMidTitle2 : ProtocolText::EvdTotalMidTitle2),
             number(ku ? stats_.meanKu : stats_.meanEvd, 2), 3);
        pair(d_.summary, t(ku ? ProtocolText::VkuTitle2 : ProtocolText::VevdTitle2),
             number(ku ? stats_.vKu : stats_.vEvd, 2), 3);
        signatures();
    }

    ProtocolKind kind_;
    const ProtocolFields& f_;
    int lang_;
    Description d_;
    // Printable width in report pixels, set once in the constructor.
    double width_ = 0;
    RangeStatistics stats_;
    // Empty when the range holds no series; the heads and data rows are then left out, while the
    // fields, averages and signatures are still laid out.
    std::vector<ProtocolSeries> series_;
};

} // namespace

// Any language other than English gives the Russian text. The value of id is the subscript, so it
// must be one of the enumerators.
QString protocolText(ProtocolText id, int language) {
    return QString::fromUtf16(Texts[size_t(id)][language == LangEnglish ? 1 : 0]);
}

// Finds the member for a key by exact comparison, case included; an unknown key changes nothing
// and returns false. The spellings, "Sertificat" and "Humydity" among them, are what callers have
// to pass, so altering one here would make set() reject the present key. The table is built on
// each call because it points at the members of this object.
bool ProtocolFields::set(const QString& key, const QString& value) {
    const std::array<std::pair<const char16_t*, QString*>, 13> keys = {{
        {u"ObjectName", &objectName},
        {u"FirmName", &firmName},
        {u"VrkSerNum", &serNumVrk},
        {u"Sertificat", &sertificat},
        {u"Post1", &post1},
        {u"Post2", &post2},
        {u"Initials1", &initials1},
        {u"Initials2", &initials2},
        {u"Length", &length},
        {u"Thickness", &thickness},
        {u"Humydity", &humidity},
        {u"EstimatedEvd", &estimatedEvd},
        {u"EstimatedKu", &estimatedKu},
    }};
    for (const auto& [name, field] : keys)
        if (key == QStringView(name)) {
            *field = value;
            return true;
        }
    return false;
}

// A field counts as missing only while it holds EmptyListText. The log asks for the object name
// alone, and its signature lines may stay blank. The protocol needs all eight names, posts and
// certificate entries, but not the length, thickness, humidity or estimated values.
bool protocolFieldsComplete(ProtocolKind kind, const ProtocolFields& f) {
    if (kind == ProtocolKind::Log)
        return f.objectName != EmptyListText;
    for (const QString* s : {&f.objectName, &f.firmName, &f.serNumVrk, &f.sertificat, &f.post1,
                             &f.post2, &f.initials1, &f.initials2})
        if (*s == EmptyListText)
            return false;
    return true;
}

Description protocolReport(const Archive& a, ProtocolKind kind, int first, int last,
                           const ProtocolFields& fields, int language) {
    // The Builder lives only for this expression, so its reference to fields stays valid, and the
    // Description is returned by value.
    return Builder(a, kind, first, last, fields, language).build();
}
