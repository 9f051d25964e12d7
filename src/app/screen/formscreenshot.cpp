#include "app/screen/formscreenshot.h"

#include "app/common/dialogs.h"
#include "app/common/helphook.h"
#include "app/common/projectlock.h"
#include "app/common/windowcontext.h"
#include "i18n/messages.h"
#include "model/projectdocument.h"
#include "platform/inifile.h"
#include "platform/userinterface.h"
#include "usb/events.h"
#include "usb/protocol.h"
#include "usb/screenread.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <optional>

namespace {
// The open screen window; null while it is closed.
TfrmScreenshot* frmScreenshot = nullptr;
} // namespace

namespace {

const QString Section = QStringLiteral("Screenshot");
const QString FileBase = QStringLiteral("Screenshot");

constexpr int ImageLeft = 16;
constexpr int ImageTop = 16;
constexpr int MinButtonWidth = 120;
// The window's own type sizes: its single-size client area is only 276 pixels wide.
constexpr int ControlPointSize = 8;
constexpr int LabelPointSize = 7;
constexpr int ButtonHeight = 25;
constexpr int CheckHeight = 17;
constexpr int TypeBoxWidth = 64;
constexpr int ProgressHeight = 16;
// The whole read is one command: 320 lines, answered within this time by a working link.
constexpr int ReadTimeoutMs = 5000;
constexpr int FirstReadDelayMs = 100;

// Shows one picture pixel for pixel.
class ImageView : public QWidget {
public:
    ImageView(QWidget* parent, const QImage& image) : QWidget(parent), image_(image) {
        setFixedSize(image.size());
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, image_);
    }

private:
    const QImage& image_;
};

bool yes(const QString& value) {
    return value.startsWith(u'Y');
}

QString yesNo(bool on) {
    return on ? QStringLiteral("Yes") : QStringLiteral("No");
}

QString dialogFilterOf(ScreenFileType type) {
    switch (type) {
    case ScreenFileType::Bmp:
        return Tr(u"bmp-файлы (*.bmp)|*.bmp", u"bmp-files (*.bmp)|*.bmp");
    case ScreenFileType::Jpg:
        return Tr(u"jpg-файлы (*.jpg)|*.jpg", u"jpg-files (*.jpg)|*.jpg");
    case ScreenFileType::Png:
        break;
    }
    return Tr(u"png-файлы (*.png)|*.png", u"png-files (*.png)|*.png");
}

// The files the delete question names, one a line: the first few, then how many more there are,
// so that a folder of hundreds of pictures still gives a box that fits the screen.
QString fileListText(const QStringList& names) {
    constexpr int Shown = 5;
    // "and 1 more" would take the line the name itself needs.
    if (names.size() <= Shown + 1)
        return names.join(u'\n');
    return (names.mid(0, Shown) << Tr(u"… и ещё %1", u"… and %1 more").arg(names.size() - Shown))
        .join(u'\n');
}

QRect screenBounds() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

TfrmScreenshot* TfrmScreenshot::instance() {
    return frmScreenshot;
}

TfrmScreenshot::TfrmScreenshot(WindowContext& context)
    // A dialog-type window of the main window: the window manager keeps it in front of the main
    // window (also when a box closes there), and it has no task bar entry of its own.
    : QWidget(context.window(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                    Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      context_(context) {
    setObjectName(QStringLiteral("frmScreenshot"));
    setAttribute(Qt::WA_DeleteOnClose);
    frmScreenshot = this;
    FormCreate();
}

TfrmScreenshot::~TfrmScreenshot() {
    if (frmScreenshot == this)
        frmScreenshot = nullptr;
}

// ---- creation ----------------------------------------------------------------------------

void TfrmScreenshot::createControls() {
    Image1 = QImage(framedScreenSize(false), QImage::Format_RGB32);
    Image2 = QImage(framedScreenSize(true), QImage::Format_RGB32);
    Image1.fill(Qt::black);
    Image2.fill(Qt::black);
    Image240x320 = new ImageView(this, Image1);
    Image240x320->setObjectName(QStringLiteral("Image240x320"));
    Image2x240x320 = new ImageView(this, Image2);
    Image2x240x320->setObjectName(QStringLiteral("Image2x240x320"));
    Image240x320->move(ImageLeft, ImageTop);
    Image2x240x320->move(ImageLeft, ImageTop);

    QFont controls = font();
    controls.setPointSize(ControlPointSize);
    setFont(controls);
    lblFileName = new QLabel(this);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    QFont small = controls;
    small.setPointSize(LabelPointSize);
    lblFileName->setFont(small);

    auto check = [this](const char* name) {
        auto* c = new QCheckBox(this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    auto button = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->resize(MinButtonWidth, ButtonHeight);
        return b;
    };
    cbDouble = check("cbDouble");
    cbFileType = new QComboBox(this);
    cbFileType->setObjectName(QStringLiteral("cbFileType"));
    cbFileType->addItems(
        {QStringLiteral("*.bmp"), QStringLiteral("*.png"), QStringLiteral("*.jpg")});
    cbFileType->resize(TypeBoxWidth, cbFileType->sizeHint().height());
    cbAutoInc = check("cbAutoInc");
    BtnGetPicture = button("BtnGetPicture");
    BtnDelete = button("BtnDelete");
    BtnCopy = button("BtnCopy");
    cbAutoCopy = check("cbAutoCopy");
    BtnSave = button("BtnSave");
    cbAutoSave = check("cbAutoSave");
    BtnClose = button("BtnClose");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    progress_ = ProgressThrottle(ProgressBar1);
    ProgressBar1->hide();

    // Tab goes as the controls are read, row by row from the top.
    const QList<QWidget*> chain = {cbDouble, cbFileType, cbAutoInc, BtnGetPicture, BtnDelete,
                                   BtnCopy,  cbAutoCopy, BtnSave,   cbAutoSave,    BtnClose};
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    Timer1.setSingleShot(true);
    Timer1.setInterval(FirstReadDelayMs);
}

void TfrmScreenshot::setCaptions() {
    setWindowTitle(Msg(MsgId::ScreenWindowTitle));
    cbDouble->setText(Msg(MsgId::ScreenDoubleSize));
    cbAutoInc->setText(Msg(MsgId::ScreenFileCounter));
    BtnGetPicture->setText(Msg(MsgId::ScreenButtonRead));
    BtnDelete->setText(Msg(MsgId::ScreenButtonDelete));
    BtnCopy->setText(Msg(MsgId::ScreenButtonCopy));
    cbAutoCopy->setText(Msg(MsgId::ScreenAuto));
    BtnSave->setText(Msg(MsgId::ScreenButtonSave));
    cbAutoSave->setText(Msg(MsgId::ScreenAuto));
    BtnClose->setText(Msg(MsgId::ScreenButtonClose));
    for (QCheckBox* c : {cbDouble, cbAutoInc, cbAutoCopy, cbAutoSave})
        c->resize(c->sizeHint().width(), CheckHeight);
    // The buttons are as wide as their captions need, but leave room for the "Auto" boxes
    // to their right at single size.
    int needed = MinButtonWidth;
    for (QPushButton* b : {BtnGetPicture, BtnDelete, BtnCopy, BtnSave, BtnClose})
        needed = std::max(needed, b->sizeHint().width());
    const int singleWidth = framedScreenSize(false).width() + 2 * ImageLeft;
    const int room = 2 * (singleWidth / 2 - 5 - std::max(cbAutoCopy->width(), cbAutoSave->width()));
    const int buttonWidth = std::max(MinButtonWidth, std::min(needed, room));
    for (QPushButton* b : {BtnGetPicture, BtnDelete, BtnCopy, BtnSave, BtnClose})
        b->resize(buttonWidth, ButtonHeight);
}

void TfrmScreenshot::FormCreate() {
    Creating = true;
    guarded("frmScreenshot::FormCreate", [&] {
        createControls();
        setCaptions();
        clearSavedFlags(true); // nothing to save yet
        Copied = false;
        // A grey screen until the first read: 0x7BEF, little-endian.
        ScreenBuffer = QByteArray(ScreenBufferBytes, '\0');
        for (int i = 0; i < ScreenBufferBytes; i += 2) {
            ScreenBuffer[i] = char(0xEF);
            ScreenBuffer[i + 1] = char(0x7B);
        }
        cbDouble->setChecked(yes(readSetting(QStringLiteral("Double"), QStringLiteral("N"))));
        cbAutoInc->setChecked(
            context_.settings().readBool(Section, QStringLiteral("AutoInc"), false));
        SetFormSize();
        placeAtStart();
        cbFileType->setCurrentIndex(int(screenFileTypeFromSetting(
            readSetting(QStringLiteral("FileType"), QStringLiteral(".png")))));
        cbFileTypeChange();
        cbAutoCopy->setChecked(yes(readSetting(QStringLiteral("Autocopy"), QStringLiteral("Y"))));
        cbAutoSave->setChecked(yes(readSetting(QStringLiteral("Autosave"), QStringLiteral("Y"))));
    });
    Creating = false;

    connect(cbDouble, &QCheckBox::toggled, this, [this] { cbDoubleClick(); });
    connect(cbAutoInc, &QCheckBox::toggled, this, [this] { cbAutoIncClick(); });
    connect(cbAutoCopy, &QCheckBox::toggled, this, [this] { cbAutoCopyClick(); });
    connect(cbAutoSave, &QCheckBox::toggled, this, [this] { cbAutoSaveClick(); });
    connect(cbFileType, &QComboBox::currentIndexChanged, this, [this] { cbFileTypeChange(); });
    connect(BtnGetPicture, &QPushButton::clicked, this, [this] { BtnGetPictureClick(); });
    connect(BtnDelete, &QPushButton::clicked, this, [this] { BtnDeleteClick(); });
    connect(BtnCopy, &QPushButton::clicked, this, [this] { btnCopyClick(); });
    connect(BtnSave, &QPushButton::clicked, this, [this] { btnSaveToFileClick(); });
    connect(BtnClose, &QPushButton::clicked, this, [this] { BtnCloseClick(); });
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1.start();
}

void TfrmScreenshot::placeAtStart() {
    const QRect screen = screenBounds();
    const int w = width();
    const int h = height();
    int left = context_.settings().readInteger(Section, QStringLiteral("Left"),
                                               context_.window()->x() +
                                                   (context_.window()->width() - w) / 2);
    int top = context_.settings().readInteger(Section, QStringLiteral("Top"),
                                              context_.window()->y() +
                                                  (context_.window()->height() - h) / 2);
    if (left < 0)
        left = 0;
    if (left > screen.width() - w)
        left = screen.width() - w;
    if (top < 0)
        top = 0;
    // The bottom keeps clear of a task bar.
    if (top > screen.height() - h)
        top = screen.height() - h - 25;
    move(left, top);
}

void TfrmScreenshot::FormActivate() {
    const QRect screen = screenBounds();
    QPoint p = pos();
    if (p.x() < 0)
        p.setX(0);
    if (p.x() > screen.width() - width())
        p.setX(screen.width() - width());
    if (p.y() < 0)
        p.setY(0);
    if (p.y() > screen.height() - height())
        p.setY(screen.height() - height());
    if (p != pos())
        move(p);
}

void TfrmScreenshot::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
    // A switch of the program's language: the captions follow at once and the controls make
    // room for them; the picture, the options and the file name stay.
    if (event->type() == QEvent::LanguageChange && BtnClose && !Creating)
        guarded("frmScreenshot::LanguageChange", [&] {
            setCaptions();
            Filter = dialogFilterOf(fileType());
            SetFormSize();
        });
}

// ---- layout and picture ------------------------------------------------------------------

QWidget* TfrmScreenshot::currentView() const {
    return doubleSize() ? Image2x240x320 : Image240x320;
}

QImage& TfrmScreenshot::currentImageRef() {
    return doubleSize() ? Image2 : Image1;
}

const QImage& TfrmScreenshot::currentImage() const {
    return doubleSize() ? Image2 : Image1;
}

bool TfrmScreenshot::doubleSize() const {
    return cbDouble && cbDouble->isChecked();
}

ScreenFileType TfrmScreenshot::fileType() const {
    return ScreenFileType(std::clamp(cbFileType->currentIndex(), 0, 2));
}

bool TfrmScreenshot::savedFlag(ScreenFileType type, bool doubleSize) const {
    return Saved[int(type)][doubleSize ? 1 : 0];
}

void TfrmScreenshot::clearSavedFlags(bool value) {
    for (auto& type : Saved)
        type[0] = type[1] = value;
}

void TfrmScreenshot::SetFormSize() {
    guarded("frmScreenshot::SetFormSize", [&] {
        QWidget* image = currentView();
        QWidget* other = image == Image240x320 ? Image2x240x320 : Image240x320;
        image->show();
        other->hide();
        const int clientWidth = image->width() + 2 * image->x();
        const int imageBottom = image->y() + image->height();

        lblFileName->move(lblFileName->x(), imageBottom + 5);
        cbDouble->move(cbDouble->x(), lblFileName->y() + 20);
        cbFileType->move(cbFileType->x(), cbDouble->y() - 2);
        cbAutoInc->move(cbAutoInc->x(), cbDouble->y() + 16);
        BtnGetPicture->move(BtnGetPicture->x(), cbAutoInc->y() + 24);
        BtnDelete->move(BtnDelete->x(), BtnGetPicture->y() + 32);
        BtnCopy->move(BtnCopy->x(), BtnDelete->y() + 32);
        BtnSave->move(BtnSave->x(), BtnCopy->y() + 32);
        BtnClose->move(BtnClose->x(), BtnSave->y() + 32);
        cbAutoCopy->move(cbAutoCopy->x(), BtnCopy->y() + 4);
        cbAutoSave->move(cbAutoSave->x(), BtnSave->y() + 4);
        ProgressBar1->setGeometry(image->x(), imageBottom + 6, image->width(), ProgressHeight);

        const int clientHeight = BtnClose->y() + BtnClose->height() + image->y();
        setFixedSize(clientWidth, clientHeight);

        const int left = clientWidth / 2 - BtnGetPicture->width() / 2;
        BtnGetPicture->move(left, BtnGetPicture->y());
        for (QWidget* w : std::initializer_list<QWidget*>{cbDouble, cbAutoInc, BtnDelete, BtnCopy,
                                                          BtnSave, BtnClose})
            w->move(left, w->y());
        // Captions wider than the button column (Russian, at single size) move the two check
        // boxes left, so that they show whole beside the type list.
        const int rowWidth =
            std::max(cbDouble->width() + 4 + cbFileType->width(), cbAutoInc->width());
        const int checkLeft =
            std::max(image->x(), std::min(left, left + BtnGetPicture->width() - rowWidth));
        cbDouble->move(checkLeft, cbDouble->y());
        cbAutoInc->move(checkLeft, cbAutoInc->y());
        cbFileType->move(left + BtnGetPicture->width() - cbFileType->width(), cbFileType->y());
        cbAutoCopy->move(BtnCopy->x() + BtnCopy->width() + 5, cbAutoCopy->y());
        cbAutoSave->move(BtnSave->x() + BtnSave->width() + 5, cbAutoSave->y());
        // The label's own width depends on the client width.
        FillFileName(lblFileName->toolTip());
    });
}

void TfrmScreenshot::DrawBorder() {
    guarded("frmScreenshot::DrawBorder", [&] { ::DrawBorder(currentImageRef(), doubleSize()); });
}

void TfrmScreenshot::RepaintTFTScreenShot() {
    guarded("frmScreenshot::RepaintTFTScreenShot", [&] {
        DrawBorder();
        drawScreenPixels(currentImageRef(), ScreenBuffer, doubleSize());
        currentView()->update();

        bool& saved = Saved[int(fileType())][doubleSize() ? 1 : 0];
        if (cbAutoSave->isChecked() && !saved) {
            const QString folder = documentsFolder();
            // Without the counter the plain name is used only while it is free: a picture
            // saved before (by an earlier read, or at the other size) is never written over;
            // the next free counter name takes the new one.
            QString name = folder + FileBase + DefaultExt;
            if (cbAutoInc->isChecked() || QFileInfo::exists(name))
                name = GenerateFileName(folder, FileBase, DefaultExt);
            if (SaveToFile(name)) {
                FillFileName(name);
                saved = true;
                context_.ui().status(Msg(MsgId::ScreenSaved) + name + u'"');
            }
        }
        if (cbAutoCopy->isChecked() && !Copied) {
            copyToClipboard();
            Copied = true;
        }
    });
}

QString TfrmScreenshot::GenerateFileName(const QString& folder, const QString& base,
                                         const QString& extension) {
    return guarded("frmScreenshot::GenerateFileName",
                   [&] { return ::GenerateFileName(folder, base, extension); });
}

bool TfrmScreenshot::SaveToFile(const QString& fileName) {
    return guarded("frmScreenshot::SaveToFile", [&] {
        const QString name = screenFileNameFor(fileName, DefaultExt);
        QString error;
        if (writeScreenImage(currentImage(), name, DefaultExt, &error))
            return true;
        context_.ui().error(Msg(MsgId::CannotCreateFile) + QStringLiteral(". \"") + name +
                            QStringLiteral("\": ") + error);
        return false;
    });
}

void TfrmScreenshot::FillFileName(const QString& text) {
    guarded("frmScreenshot::FillFileName", [&] {
        lblFileName->setToolTip(text);
        const QFontMetrics metrics(lblFileName->font());
        const auto widthOf = [&](const QString& s) { return metrics.horizontalAdvance(s) + 2; };
        const QString shown = shortenedFileName(text, width() - 6, doubleSize() ? 19 : 9, widthOf);
        lblFileName->setText(shown);
        lblFileName->resize(widthOf(shown), metrics.height());
        lblFileName->move(width() / 2 - lblFileName->width() / 2, lblFileName->y());
    });
}

void TfrmScreenshot::copyToClipboard() {
    // An image, so that any program that pastes pictures takes it.
    QGuiApplication::clipboard()->setImage(currentImage());
}

// ---- the read ----------------------------------------------------------------------------

void TfrmScreenshot::readStarted() {
    ProgressBar1->setRange(0, ScreenHeight);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    lblFileName->clear();
    lblFileName->setToolTip(QString());
}

void TfrmScreenshot::readProgress(int line) {
    progress_.setValue(line);
}

void TfrmScreenshot::readFinished() {
    ProgressBar1->hide();
}

void TfrmScreenshot::Timer1Timer() {
    Timer1.stop();
    BtnGetPictureClick();
}

void TfrmScreenshot::BtnGetPictureClick() {
    guarded("frmScreenshot::BtnGetPictureClick", [&] {
        if (Reading || CloseRequested || !UsbEvents().TrySetBusy())
            return;
        Reading = true;
        struct End {
            TfrmScreenshot* w;
            ~End() {
                UsbEvents().ResetBusy();
                w->BtnGetPicture->setEnabled(true);
                w->BtnClose->setEnabled(true);
                w->Reading = false;
            }
        } end{this};
        BtnGetPicture->setEnabled(false);
        BtnClose->setEnabled(false);
        // The main window's project stays as it is while the window serves messages here.
        ProjectLock::Hold lock(context_.projectLock());
        // The main window's Cancel (and Escape there) stop the read; the picture stays as it was.
        CancellableRead cancellable(context_);

        // The handler calls these on the worker thread. They are posted to the application
        // object (which outlives the worker) rather than waited for, as the lamp is: twenty-two
        // round trips to this thread would cost the read more than its transfers. Posted
        // events keep their order, with each other and with the worker's status texts. Each
        // finds this window by its global pointer, so one arriving after the window has gone
        // does nothing.
        const auto onWindow = [](std::function<void(TfrmScreenshot*)> call) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [call = std::move(call)] {
                    if (frmScreenshot)
                        call(frmScreenshot);
                },
                Qt::QueuedConnection);
        };
        ScreenReadHooks hooks;
        hooks.started = [onWindow] { onWindow([](TfrmScreenshot* w) { w->readStarted(); }); };
        hooks.line = [onWindow](int line) {
            onWindow([line](TfrmScreenshot* w) { w->readProgress(line); });
        };
        hooks.finished = [onWindow] { onWindow([](TfrmScreenshot* w) { w->readFinished(); }); };

        const auto cancelled = [this] {
            return CloseRequested || context_.projectLock().closePending() ||
                   context_.readCancelRequested();
        };
        const ScreenReadEnd ended = readScreen(
            ScreenBuffer,
            [&](const std::shared_ptr<UsbCommand>& command) {
                return RunOnWorker(UsbEvents(), command, ReadTimeoutMs, cancelled) == UsbOk;
            },
            hooks);
        // A quick read can end before this thread has looked at its messages: the progress
        // posted meanwhile must not empty the file name that the new picture is about to get.
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        // A broken read leaves its progress where it stopped; the bar has nothing more to say.
        ProgressBar1->hide();
        LastRead = ended;
        if (ended == ScreenReadEnd::NoAnswer)
            return;
        clearSavedFlags(false);
        Copied = false;
        RepaintTFTScreenShot();
    });
    if (CloseRequested && !Reading)
        close();
}

// ---- commands ----------------------------------------------------------------------------

void TfrmScreenshot::btnCopyClick() {
    guarded("frmScreenshot::btnCopyClick", [&] { copyToClipboard(); });
}

void TfrmScreenshot::btnSaveToFileClick() {
    guarded("frmScreenshot::btnSaveToFileClick", [&] {
        // With a project open, the picture belongs beside it and is named after it.
        const QString project = context_.document().fileName();
        QString folder = readSetting(QStringLiteral("LastReadPath"), documentsFolder());
        QString proposed = FileBase;
        if (!project.isEmpty()) {
            folder = QFileInfo(project).absolutePath();
            proposed = QFileInfo(project).completeBaseName();
        }
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = documentsFolder();
        if (!folder.endsWith(u'/'))
            folder += u'/';
        // The extension rules are SaveToFile's: the dialog adds no suffix of its own.
        const QString chosen = Dialogs::saveFileName(Msg(MsgId::ActionSaveAs), folder,
                                                     proposed + DefaultExt, Filter, QString());
        if (chosen.isEmpty())
            return;
        // The dialog asked about the name it was given; a name the type's extension changes
        // may hit another file, which is not replaced without asking either.
        const QString written = screenFileNameFor(chosen, DefaultExt);
        if (written != chosen && QFileInfo::exists(written) &&
            !Dialogs::askYesNo(Tr(u"Файл \"%1\" уже существует. Заменить его?",
                                  u"The file \"%1\" already exists. Replace it?")
                                   .arg(written),
                               false))
            return;
        if (SaveToFile(chosen))
            writeSetting(QStringLiteral("LastReadPath"), QFileInfo(chosen).absolutePath() + u'/');
    });
}

void TfrmScreenshot::cbFileTypeChange() {
    guarded("frmScreenshot::cbFileTypeChange", [&] {
        const ScreenFileType type = fileType();
        Filter = dialogFilterOf(type);
        DefaultExt = screenFileExtension(type);
        if (!Creating)
            writeSetting(QStringLiteral("FileType"), DefaultExt);
        RepaintTFTScreenShot();
    });
}

void TfrmScreenshot::cbDoubleClick() {
    if (Creating)
        return;
    guarded("frmScreenshot::cbDoubleClick", [&] {
        writeSetting(QStringLiteral("Double"), yesNo(cbDouble->isChecked()));
        const int oldHeight = height();
        hide();
        Copied = false;
        SetFormSize();
        RepaintTFTScreenShot();
        move(x(), std::max(0, y() + (oldHeight - height()) / 2));
        show();
    });
}

void TfrmScreenshot::cbAutoIncClick() {
    if (Creating)
        return;
    guarded("frmScreenshot::cbAutoIncClick", [&] {
        context_.settings().writeBool(Section, QStringLiteral("AutoInc"), cbAutoInc->isChecked());
    });
}

void TfrmScreenshot::cbAutoCopyClick() {
    if (Creating)
        return;
    guarded("frmScreenshot::cbAutoCopyClick", [&] {
        writeSetting(QStringLiteral("AutoCopy"), yesNo(cbAutoCopy->isChecked()));
        Copied = false;
        RepaintTFTScreenShot();
    });
}

void TfrmScreenshot::cbAutoSaveClick() {
    if (Creating)
        return;
    guarded("frmScreenshot::cbAutoSaveClick", [&] {
        writeSetting(QStringLiteral("AutoSave"), yesNo(cbAutoSave->isChecked()));
        RepaintTFTScreenShot();
    });
}

void TfrmScreenshot::BtnDeleteClick() {
    guarded("frmScreenshot::BtnDeleteClick", [&] {
        const QDir folder(documentsFolder());
        const QStringList found = folder.entryList(
            {FileBase + u'*'}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        if (found.isEmpty())
            return;
        if (Dialogs::message(QMessageBox::Warning,
                             Msg(MsgId::ScreenDeleteQuestion) + QStringLiteral("\n\n") +
                                 fileListText(found),
                             {Dialogs::Answer::Yes, Dialogs::Answer::No},
                             Dialogs::Answer::No) != Dialogs::Answer::Yes)
            return;
        for (const QString& name : found)
            QFile::remove(folder.filePath(name));
        context_.ui().status(Msg(MsgId::ScreenFilesDeleted));
        lblFileName->clear();
        lblFileName->setToolTip(QString());
    });
}

void TfrmScreenshot::BtnCloseClick() {
    close();
}

void TfrmScreenshot::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        HelpHook::open(QStringLiteral("screen.html"));
        event->accept();
        return;
    }
    // Escape closes the window as the title bar does: a read running gives up first.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmScreenshot::closeEvent(QCloseEvent* event) {
    if (Reading) {
        // The read gives up at once (the wait is woken to ask) and the window closes after it.
        event->ignore();
        CloseRequested = true;
        if (UsbEvents().UsbReadyEvent)
            UsbEvents().UsbReadyEvent->set();
        return;
    }
    FormClose();
    event->accept();
}

void TfrmScreenshot::FormClose() {
    guarded("frmScreenshot::FormClose", [&] {
        context_.settings().writeInteger(Section, QStringLiteral("Left"), x());
        context_.settings().writeInteger(Section, QStringLiteral("Top"), y());
        BtnGetPicture->setEnabled(false);
        Timer1.stop();
        QThread::msleep(10);
        context_.ui().status(Msg(MsgId::ScreenWindowClosed));
    });
    if (frmScreenshot == this)
        frmScreenshot = nullptr;
}

// ---- settings ----------------------------------------------------------------------------

QString TfrmScreenshot::documentsFolder() const {
    const QString folder = context_.documentsFolder();
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

QString TfrmScreenshot::readSetting(const QString& key, const QString& defaultValue) const {
    return context_.settings().readString(Section, key, defaultValue);
}

void TfrmScreenshot::writeSetting(const QString& key, const QString& value) {
    context_.settings().writeString(Section, key, value);
}
