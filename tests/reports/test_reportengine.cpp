// The layout step by numbers (with a fixed-pitch measurer) and the structured renderers.

#include "reports/reportexport.h"
#include "reports/reportlayout.h"
#include "reports/reportrender.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Report;

namespace {

// Every line is 10 report pixels high; no wrapping, so heights are easy to predict.
class LineMeasurer : public TextMeasurer {
public:
    double height(const QString& text, const CellStyle&, double) const override {
        return 10.0 * double(text.count(u'\n') + 1);
    }
};

Row dataRow(int i, const QString& key = {}) {
    return Row({Cell(QString::number(i), 100), Cell(QStringLiteral("x"), 100)}, 0, 20, 1, key);
}

// A4 portrait with 10 mm margins: 1122.5 px high, 37.8 px margins, a 20 px footer.
Description pagedReport(int rows) {
    Description d;
    d.marginsMm = QMarginsF(10, 10, 10, 10);
    CellStyle loose;
    loose.frame = false;
    d.reportTitle << Row({Cell(QStringLiteral("Title"), 200, loose)}, 0, 30);
    CellStyle head;
    head.head = true;
    d.pageHeader << Row(
        {Cell(QStringLiteral("No"), 100, head), Cell(QStringLiteral("Value"), 100, head)}, 0, 20,
        1);
    for (int i = 0; i < rows; ++i)
        d.data << dataRow(i);
    d.pageFooter << Row({Cell(PageField + QStringLiteral(" / ") + TotalPagesField, 200, loose)}, 0,
                        20);
    return d;
}

QStringList texts(const Page& p) {
    QStringList list;
    for (const PlacedCell& c : p.cells)
        list << c.text;
    return list;
}

TEST(Layout, PagesRepeatedHeadsAndFooters) {
    // Room for rows: 1122.5 − 2 × 37.8 − 20 (footer) − 20 (heads) = 1006.9, so 50 rows a page,
    // 48 on the first (the title takes 30).
    struct Case {
        int rows, pages, lastPageRows;
    };
    for (const Case c : {Case{1, 1, 1}, Case{48, 1, 48}, Case{49, 2, 1}, Case{100, 3, 2}}) {
        SCOPED_TRACE(c.rows);
        const Layout l = layoutReport(pagedReport(c.rows), LineMeasurer());
        ASSERT_EQ(l.pages.size(), c.pages);
        for (int p = 0; p < c.pages; ++p) {
            const QStringList t = texts(l.pages[p]);
            EXPECT_EQ(t.count(QStringLiteral("No")), 1) << "heads on page " << p + 1;
            EXPECT_EQ(t.last(), QStringLiteral("%1 / %2").arg(p + 1).arg(c.pages));
            EXPECT_EQ(t.contains(QStringLiteral("Title")), p == 0);
        }
        // Heads above the first data row: at the top margin from page 2, under the title on 1.
        EXPECT_NEAR(l.pages[0].cells[1].rect.top(), mmToPx(10) + 30, 1e-9);
        const qsizetype head = c.pages == 1 ? 1 : 0;
        EXPECT_NEAR(l.pages.last().cells[head].rect.top(),
                    c.pages == 1 ? mmToPx(10) + 30 : mmToPx(10), 1e-9);
        // Cells: heads 2, rows 2 each, footer 1 (title 1 on page 1).
        EXPECT_EQ(l.pages.last().cells.size(),
                  qsizetype(2 + 2 * c.lastPageRows + 1 + (c.pages == 1 ? 1 : 0)));
    }
}

TEST(Layout, RowsGrowToTheTallestCellAndHeadersMayStartOnPage2) {
    Description d = pagedReport(3);
    d.pageHeaderFromPage2 = true;
    d.pageFooterFromPage2 = true;
    d.data[1].cells[1].text = QStringLiteral("a\nb\nc\nd\ne");
    const Layout l = layoutReport(d, LineMeasurer());
    ASSERT_EQ(l.pages.size(), 1);
    const auto& cells = l.pages[0].cells;
    // Title, three rows of two cells; no heads, no footer on page 1.
    ASSERT_EQ(cells.size(), 7);
    EXPECT_DOUBLE_EQ(cells[3].rect.height(), 5 * 10 + 2 * CellPaddingY);
    EXPECT_DOUBLE_EQ(cells[4].rect.height(), cells[3].rect.height());
    EXPECT_DOUBLE_EQ(cells[5].rect.top(), cells[3].rect.bottom());
}

// Column heads stand only above data rows of their page: not on a last page holding only the
// summary, and not as the last row of a page whose data begin on the next.
TEST(Layout, NoColumnHeadsWithoutADataRowUnderThem) {
    CellStyle loose;
    loose.frame = false;
    // 48 rows fill page 1 to its bottom; the summary goes to page 2 alone.
    Description summaryAlone = pagedReport(48);
    summaryAlone.summary << Row({Cell(QStringLiteral("Mean"), 200, loose)}, 0, 20);
    // The heads in the part before the data (as the protocols have them on page 1) with room
    // for themselves at the bottom of page 1 but not for a data row under them.
    Description headsAtTheBottom = pagedReport(5);
    headsAtTheBottom.pageHeaderFromPage2 = true;
    for (int i = 0; i < 48; ++i)
        headsAtTheBottom.beforeData << Row({Cell(QStringLiteral("line"), 200, loose)}, 0, 20);
    headsAtTheBottom.beforeData << headsAtTheBottom.pageHeader.first();
    headsAtTheBottom.beforeData.last().keepWithNext = true;
    struct Case {
        const char* name;
        Description d;
        QList<int> headsOnPage;
    };
    for (const Case& c : {Case{"summary alone", summaryAlone, {1, 0}},
                          Case{"heads at the bottom", headsAtTheBottom, {0, 1}}}) {
        SCOPED_TRACE(c.name);
        const Layout l = layoutReport(c.d, LineMeasurer());
        ASSERT_EQ(l.pages.size(), c.headsOnPage.size());
        for (int p = 0; p < l.pages.size(); ++p)
            EXPECT_EQ(texts(l.pages[p]).count(QStringLiteral("No")), c.headsOnPage[p])
                << "page " << p + 1;
        // Where there are heads, a data row follows them directly.
        for (const Page& page : l.pages)
            for (qsizetype i = 0; i < page.cells.size(); ++i)
                if (page.cells[i].text == QStringLiteral("No")) {
                    ASSERT_LT(i + 2, page.cells.size());
                    EXPECT_EQ(page.cells[i + 2].text, QStringLiteral("0"));
                    EXPECT_NEAR(page.cells[i + 2].rect.top(), page.cells[i].rect.bottom(), 1e-9);
                }
    }
}

TEST(Layout, TwoDataColumnsFillDownThenAcross) {
    Description d = pagedReport(120);
    d.reportTitle.clear();
    d.dataColumns = 2;
    d.dataColumnWidth = 300;
    const Layout l = layoutReport(d, LineMeasurer());
    // 50 rows in each column: 100 on page 1, 20 on page 2.
    ASSERT_EQ(l.pages.size(), 2);
    const double left = mmToPx(10);
    int secondColumn = 0;
    for (const PlacedCell& c : l.pages[0].cells)
        if (c.rect.left() >= left + 300 - 1e-9)
            ++secondColumn;
    EXPECT_EQ(secondColumn, 100);
    EXPECT_EQ(texts(l.pages[1]).at(2), QStringLiteral("100"));
}

TEST(Layout, SuppressedValuesReturnAtTheTopOfEachPage) {
    Description d = pagedReport(60);
    for (Row& r : d.data) {
        r.groupKey = QStringLiteral("one series");
        r.cells[1].suppressRepeated = true;
    }
    const Layout l = layoutReport(d, LineMeasurer());
    ASSERT_EQ(l.pages.size(), 2);
    const QStringList p1 = texts(l.pages[0]), p2 = texts(l.pages[1]);
    EXPECT_EQ(p1.count(QStringLiteral("x")), 1);
    EXPECT_EQ(p2.count(QStringLiteral("x")), 1);
    // Another group shows its value again, even when it is the same text.
    for (int i = 30; i < 60; ++i)
        d.data[i].groupKey = QStringLiteral("next series");
    const QList<Row> shown = shownDataRows(d.data);
    EXPECT_EQ(shown[29].cells[1].text, QString());
    EXPECT_EQ(shown[30].cells[1].text, QStringLiteral("x"));
    EXPECT_EQ(shown[31].cells[1].text, QString());
}

TEST(Html, TablesHeadCellsLineBreaksAndSuppressedValues) {
    Description d = pagedReport(3);
    d.title = QStringLiteral("A <report>");
    d.data[0].cells[1].text = QStringLiteral("55°\n37°");
    for (Row& r : d.data)
        r.cells[0].suppressRepeated = true;
    d.data[2].cells[0].text = d.data[1].cells[0].text;
    CellStyle value;
    d.summary << Row({Cell(QStringLiteral("Mean"), 100), Cell(QStringLiteral("1,5"), 100)}, 0, 20,
                     2);
    const QString html = toHtml(d);
    EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>A &lt;report&gt;</title>")));
    EXPECT_EQ(html.count(QStringLiteral("<table>")), 2);
    EXPECT_EQ(html.count(QStringLiteral("<th ")), 2);
    EXPECT_EQ(html.count(QStringLiteral("<tr>")), 1 + 3 + 1);
    EXPECT_TRUE(html.contains(QStringLiteral(">55°<br>37°</td>")));
    // Row 3 repeats row 2's number: an empty cell.
    static const QRegularExpression cell(QStringLiteral("<td[^>]*>([^<]*)</td>"));
    QStringList firstCells;
    for (const QString& line : html.split(u'\n'))
        if (line.startsWith(QStringLiteral("<tr><td")))
            firstCells << cell.match(line).captured(1);
    EXPECT_EQ(firstCells, (QStringList{"0", "1", "", "Mean"}));
    // The page footer belongs to paper only.
    EXPECT_FALSE(html.contains(TotalPagesField));
}

TEST(PlainText, OneLinePerRowCellsByTabs) {
    Description d = pagedReport(2);
    d.data[1].cells[1].text = QStringLiteral("a\nb");
    EXPECT_EQ(toPlainText(d), QStringLiteral("Title\nNo\tValue\n0\tx\n1\ta b\n"));
}

TEST(Csv, HeadsAndRowsQuotedWhereNeeded) {
    Description d = pagedReport(3);
    d.csvHeads = d.pageHeader;
    d.data[0].cells[1].text = QStringLiteral("1,5");
    d.data[1].cells[1].text = QStringLiteral("say \"a\"\nb");
    d.data[2].cells[1].text = QStringLiteral("x;y");
    EXPECT_EQ(toCsv(d),
              QStringLiteral("No,Value\r\n0,\"1,5\"\r\n1,\"say \"\"a\"\"\nb\"\r\n2,x;y\r\n"));
    // A document with decimal commas: ';' between the fields.
    d.decimalPoint = u',';
    EXPECT_EQ(toCsv(d),
              QStringLiteral("No;Value\r\n0;1,5\r\n1;\"say \"\"a\"\"\nb\"\r\n2;\"x;y\"\r\n"));
}

class Files : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QGuiApplication::instance()) {
            static int argc = 1;
            static char name[] = "test";
            static char* argv[] = {name, nullptr};
            new QGuiApplication(argc, argv);
        }
    }
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(Files, EveryFormatByItsExtensionAndPageImagesNumbered) {
    const Description d = pagedReport(60);
    const Layout l = layoutReport(d);
    ASSERT_EQ(l.pages.size(), 2);
    const auto pages = [&]() -> const Layout& { return l; };
    for (const char* name : {"r.pdf", "r.html", "r.txt", "r.odt", "r.csv"}) {
        SCOPED_TRACE(name);
        const ExportResult r = exportReport(d, pages, path(name));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.written, QStringList{path(name)});
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(4);
        if (QString(name).endsWith(".pdf")) {
            EXPECT_EQ(head, "%PDF");
        } else if (QString(name).endsWith(".odt")) {
            EXPECT_EQ(head, QByteArray("PK\x03\x04"));
        }
    }
    const ExportResult images = exportReport(d, pages, path("page.png"));
    ASSERT_TRUE(images.ok);
    EXPECT_EQ(images.written, (QStringList{path("page-1.png"), path("page-2.png")}));
    QImage first(path("page-1.png"));
    // A4 at 150 dpi, with black frame lines drawn on white paper.
    EXPECT_EQ(first.size(), QSize(1240, 1754));
    EXPECT_EQ(first.pixelColor(5, 5), QColor(Qt::white));
    // The left frame line of the table, beside the first data row.
    const int frameX = int(mmToPx(10) * 150 / 96), rowY = int((mmToPx(10) + 45) * 150 / 96);
    int darkest = 255;
    for (int x = frameX - 2; x <= frameX + 2; ++x)
        darkest = std::min(darkest, qGray(first.pixel(x, rowY)));
    EXPECT_LT(darkest, 60);
    EXPECT_EQ(qGray(first.pixel(frameX - 10, rowY)), 255);

    const ExportResult bad = exportReport(d, pages, path("r.xyz"));
    EXPECT_FALSE(bad.ok);
    const ExportResult nowhere = exportReport(d, pages, path("no/such/folder/r.pdf"));
    EXPECT_FALSE(nowhere.ok);
    EXPECT_TRUE(nowhere.error.startsWith(path("no/such/folder/r.pdf")));
}

TEST_F(Files, RealFontsGrowRowsThatWrap) {
    Description d = pagedReport(1);
    d.data[0].cells[1].text = QStringLiteral("several words that cannot fit into one narrow cell");
    const Layout l = layoutReport(d);
    const PlacedCell& wrapped = l.pages[0].cells[4];
    EXPECT_GT(wrapped.rect.height(), 40);
}

// A column narrower than one word of its head: the word is drawn smaller rather than cut at
// the frame; text that fits keeps its size.
TEST_F(Files, AWordWiderThanItsCellIsDrawnSmallerToFit) {
    CellStyle head;
    head.pointSize = 9;
    head.bold = true;
    const QString text = QStringLiteral("Перемещение, S, мм");
    for (const double dpi : {96.0, 300.0, 1200.0}) {
        QImage device(10, 10, QImage::Format_RGB32);
        const int dpm = int(dpi / 0.0254 + 0.5);
        device.setDotsPerMeterX(dpm);
        device.setDotsPerMeterY(dpm);
        const double scale = dpi / PixelsPerInch;
        const double narrow = (45 - 2 * CellPaddingX) * scale;
        const QFont fitted = cellFont(head, text, narrow, &device);
        EXPECT_LT(fitted.pointSizeF(), 9.0) << dpi;
        EXPECT_LE(QFontMetricsF(fitted, &device).horizontalAdvance(QStringLiteral("Перемещение,")),
                  narrow)
            << dpi;
        EXPECT_EQ(cellFont(head, text, 200 * scale, &device).pointSizeF(), 9.0) << dpi;
        CellStyle noWrap = head;
        noWrap.wrap = false;
        EXPECT_EQ(cellFont(noWrap, text, narrow, &device).pointSizeF(), 9.0) << dpi;
    }
}

} // namespace
