#include "app/mainwindow/skins.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QMap>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QWidget>

#include <array>
#include <cmath>

namespace {

// One skin: the colours everything else is derived from, and a little shape.
struct Theme {
    const char* caption;
    QRgb window, windowText;
    QRgb base, alternateBase, text;
    QRgb button, buttonText;
    QRgb highlight, highlightedText;
    QRgb accent; // rim, frames of menus and group boxes, hovered buttons
    int radius;  // corner radius of buttons and group boxes, pixels
    int gloss;   // how much lighter the top of a button or header is, percent
};

// Menu order; index 0 is skin number 1.
constexpr std::array<Theme, Skins::Count> kThemes = {{
    // light cool blue-grey, glassy buttons
    {"Acryl", 0xdce4ee, 0x1a2632, 0xf6f9fc, 0xe8eff6, 0x142029, 0xc4d2e2, 0x15212d, 0x3b6a9a,
     0xffffff, 0x7c98b6, 4, 125},
    // brushed metal grey
    {"Aluminium", 0xc3c6ca, 0x161819, 0xeceded, 0xdfe0e2, 0x121314, 0xa9adb2, 0x0f1011, 0x565f6b,
     0xffffff, 0x80868d, 2, 118},
    // dark navy
    {"Blue Shadows", 0x1b2a45, 0xd9e4f5, 0x111d33, 0x182845, 0xe4edfb, 0x2b4168, 0xe8f0fc, 0x6fa4f0,
     0x07101f, 0x4d7fc4, 3, 130},
    // warm spring green
    {"Lucky", 0xd5e5bf, 0x1c2a11, 0xf5fbec, 0xe6f1d6, 0x18240d, 0xafcd86, 0x16210b, 0x3c771c,
     0xffffff, 0x5f9430, 8, 120},
    // pale yellow note paper
    {"Notes Plastic", 0xf4ebbb, 0x2b2610, 0xfffbe0, 0xf8f0c8, 0x29230a, 0xe5d57f, 0x262008,
     0x7a5a00, 0xffffff, 0xc2a838, 6, 112},
    // dark charcoal with amber
    {"Opus", 0x2a2a2a, 0xe6e1d6, 0x1c1c1c, 0x252525, 0xebe5d8, 0x3b3b3b, 0xefe7d6, 0xf0a020,
     0x1a1200, 0xd98c12, 2, 135},
    // grey-white with a deep blue selection, round buttons
    {"Snow Leopard", 0xe9eaec, 0x1c1c1e, 0xffffff, 0xf1f5fb, 0x101012, 0xdcdde0, 0x111113, 0x1756b8,
     0xffffff, 0x8f9cb0, 10, 110},
    // brown and gold
    {"Topaz", 0xc8a468, 0x28190a, 0xf7ecd4, 0xeedcb6, 0x28190a, 0xa8793a, 0x1c1105, 0x6f410e,
     0xfff6e4, 0x8a5a1c, 3, 125},
    // light with teal
    {"Vienna Ext", 0xe0eced, 0x0f272b, 0xffffff, 0xecf6f7, 0x0c2024, 0xc2dde0, 0x0c2024, 0x0e7377,
     0xffffff, 0x1a969c, 4, 115},
    // white page, orange buttons, green selection
    {"WEB2", 0xf6f7f1, 0x1e1e1e, 0xffffff, 0xf1f8ea, 0x1a1a1a, 0xff8c1a, 0x1a1a1a, 0x2f7a12,
     0xffffff, 0xff7a00, 12, 125},
}};

bool isSkin(int number) {
    return number >= 1 && number <= Skins::Count;
}

const Theme& theme(int number) {
    return kThemes[std::size_t(number - 1)];
}

// a moved towards b by t (0 … 1).
QColor mix(const QColor& a, const QColor& b, double t) {
    auto channel = [t](int x, int y) { return int(x + (y - x) * t + 0.5); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()),
                  channel(a.blue(), b.blue()));
}

bool isDark(const QColor& c) {
    return c.lightness() < 128;
}

// c, moved towards black on a light background or white on a dark one just far enough to be
// read on both backgrounds (4.5 : 1 with a little to spare); a link keeps its hue.
QColor readableOn(const QColor& c, const QColor& back1, const QColor& back2) {
    const QColor target = isDark(back1) ? QColor(Qt::white) : QColor(Qt::black);
    QColor out = c;
    for (int step = 1; step <= 20 && std::min(Skins::contrastRatio(out, back1),
                                              Skins::contrastRatio(out, back2)) < 4.7;
         ++step)
        out = mix(c, target, step / 20.0);
    return out;
}

QPalette themePalette(const Theme& t) {
    const QColor window(t.window), windowText(t.windowText), base(t.base), text(t.text),
        button(t.button), buttonText(t.buttonText), highlight(t.highlight),
        highlightedText(t.highlightedText);
    const bool dark = isDark(window);

    QPalette p;
    auto all = [&p](QPalette::ColorRole role, const QColor& c) {
        p.setColor(QPalette::All, role, c);
    };
    all(QPalette::Window, window);
    all(QPalette::WindowText, windowText);
    all(QPalette::Base, base);
    all(QPalette::AlternateBase, QColor(t.alternateBase));
    all(QPalette::Text, text);
    all(QPalette::Button, button);
    all(QPalette::ButtonText, buttonText);
    all(QPalette::Highlight, highlight);
    all(QPalette::HighlightedText, highlightedText);
    all(QPalette::BrightText, dark ? QColor(Qt::white) : QColor(0xd0, 0x10, 0x10));
    all(QPalette::Light, button.lighter(dark ? 140 : 150));
    all(QPalette::Midlight, button.lighter(dark ? 120 : 115));
    all(QPalette::Mid, button.darker(dark ? 120 : 135));
    all(QPalette::Dark, button.darker(dark ? 150 : 200));
    all(QPalette::Shadow, dark ? QColor(Qt::black) : button.darker(300));
    all(QPalette::ToolTipBase, base);
    all(QPalette::ToolTipText, text);
    all(QPalette::PlaceholderText, mix(text, base, 0.5));
    // Links are drawn on the window (the About window) as well as on the base of a text.
    const QColor link = readableOn(highlight, window, base);
    all(QPalette::Link, link);
    all(QPalette::LinkVisited,
        readableOn(dark ? link.lighter(125) : link.darker(125), window, base));

    // Greyed-out: the text sinks halfway into its background.
    p.setColor(QPalette::Disabled, QPalette::WindowText, mix(windowText, window, 0.55));
    p.setColor(QPalette::Disabled, QPalette::Text, mix(text, base, 0.55));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, mix(buttonText, button, 0.55));
    p.setColor(QPalette::Disabled, QPalette::Base, mix(base, window, 0.5));
    p.setColor(QPalette::Disabled, QPalette::Highlight, mix(highlight, window, 0.5));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, mix(highlightedText, highlight, 0.3));
    return p;
}

// --- the rim ---

QColor rimColour();

// A frame laid over a top-level window, transparent to the mouse; the style sheet draws its
// border. It follows the window's size and stays above the window's other children.
class RimFrame : public QWidget {
public:
    explicit RimFrame(QWidget* window) : QWidget(window) {
        setObjectName(QLatin1String(Skins::RimObjectName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window->rect());
        window->installEventFilter(this);
        show();
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int w = Skins::RimWidth;
        const QColor c = rimColour();
        p.fillRect(0, 0, width(), w, c);
        p.fillRect(0, height() - w, width(), w, c);
        p.fillRect(0, 0, w, height(), c);
        p.fillRect(width() - w, 0, w, height(), c);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent()) {
            switch (event->type()) {
            case QEvent::Resize:
                setGeometry(parentWidget()->rect());
                raise();
                break;
            case QEvent::Show:
                raise();
                break;
            case QEvent::ChildAdded:
                // The new child is not in its place yet; go back on top once it is.
                QMetaObject::invokeMethod(
                    this, [this] { raise(); }, Qt::QueuedConnection);
                break;
            default:
                break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
};

bool wantsRim(const QWidget* w) {
    if (!w->isWindow())
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

QWidget* rimOf(const QWidget* window) {
    return window->findChild<QWidget*>(QLatin1String(Skins::RimObjectName),
                                       Qt::FindDirectChildrenOnly);
}

void addRim(QWidget* window) {
    if (wantsRim(window) && !rimOf(window))
        new RimFrame(window);
}

// While the rim is on, gives every window that appears a frame of its own.
class RimKeeper : public QObject {
public:
    explicit RimKeeper(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            addRim(static_cast<QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }
};

struct State {
    int current = 0;
    bool rim = false;
    bool captured = false;
    QString originalStyle;
    QPalette originalPalette;
    QString styleInForce;
    QPointer<RimKeeper> keeper;
};

State& state() {
    static State s;
    return s;
}

// The accent of the skin in force; under the system look its selection colour.
QColor rimColour() {
    const int n = state().current;
    return isSkin(n) ? QColor(theme(n).accent)
                     : (state().captured ? state().originalPalette : QApplication::palette())
                           .color(QPalette::Active, QPalette::Highlight);
}

void captureOriginal() {
    State& s = state();
    if (s.captured)
        return;
    s.captured = true;
    s.originalStyle = QApplication::style()->name();
    s.originalPalette = QApplication::palette();
    s.styleInForce = s.originalStyle;
}

void switchRim(bool on) {
    State& s = state();
    const QWidgetList windows = QApplication::topLevelWidgets();
    if (on) {
        if (!s.keeper) {
            s.keeper = new RimKeeper(qApp);
            qApp->installEventFilter(s.keeper);
        }
        for (QWidget* w : windows)
            addRim(w);
    } else {
        delete s.keeper;
        for (QWidget* w : windows)
            delete rimOf(w);
    }
}

} // namespace

namespace Skins {

double contrastRatio(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto linear = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString caption(int number) {
    return isSkin(number) ? QString::fromLatin1(theme(number).caption) : QStringLiteral("Windows");
}

QString skinName(int number) {
    return isSkin(number) ? caption(number) + QStringLiteral(" (internal)") : QString();
}

int numberOfName(const QString& name) {
    for (int n = 1; n <= Count; ++n)
        if (name == skinName(n))
            return n;
    return 0;
}

QPalette palette(int number) {
    if (isSkin(number))
        return themePalette(theme(number));
    return state().captured ? state().originalPalette : QApplication::palette();
}

void apply(int number, bool rim) {
    captureOriginal();
    State& s = state();
    if (!isSkin(number))
        number = 0;

    // Palettes only: an application-wide style sheet, set and reset while windows come and
    // go, proved fragile (it crashed in polishing), and the palette carries the look.
    const QString style = number == 0 ? s.originalStyle : QStringLiteral("Fusion");
    if (!style.isEmpty() && style.compare(s.styleInForce, Qt::CaseInsensitive) != 0) {
        if (QApplication::setStyle(style))
            s.styleInForce = style;
    }
    QApplication::setPalette(palette(number));
    s.current = number;
    s.rim = rim;
    switchRim(rim);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (QWidget* frame = rimOf(w))
            frame->update();
}

int current() {
    return state().current;
}

bool rim() {
    return state().rim;
}

} // namespace Skins
