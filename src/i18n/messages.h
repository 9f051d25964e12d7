#pragma once
// The bilingual message catalogue: every user-visible text of the program as a
// Russian/English pair, picked by the language flag at the moment it is shown.

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>

// 0 = Russian, 1 = English. Written only on the user-interface thread; the USB
// worker reads it while building status texts, hence atomic.
extern std::atomic<int32_t> LanguageFlag;

constexpr int LangRussian = 0;
constexpr int LangEnglish = 1;
constexpr int MessageCount = 225;

// The catalogue entries by name; the value is the entry's fixed number. Names follow the
// English text or the place the text is shown: Action* are menu commands, Menu* menu titles,
// Header* and Label* the table texts, Usb* the instrument command names.
enum class MsgId : int {
    // Program names.
    ProgramName = 0,
    ProgramShortName = 1,

    // Main window menus and commands.
    MenuFile = 2,
    ActionOpen = 3,
    ActionSave = 4,
    ActionSaveAs = 5,
    ActionPrintReport = 6,
    ActionPrintProtocol = 7,
    ActionExit = 8,
    MenuEdit = 9,
    ActionCopyTable1 = 10,
    ActionCopySelection = 11,
    ActionCopyTable2 = 12,
    ActionDeleteResults = 13,
    MenuInstrument = 14,
    ActionReadArchive = 15,
    ActionScreenshot = 16,
    ActionEditNames = 17,
    ActionEditKu = 18,
    ActionReadMemory = 19,
    ActionReadFlash = 20,

    // Debug mode notices.
    DebugModeOn = 21,
    DebugModeOff = 22,
    DebugModeByConfig = 23,

    // Parameters menu.
    MenuParameters = 24,
    MenuLanguage = 25,
    MenuSkin = 26,
    ActionWindowBorder = 27,

    // Units (kept for their slots; no window shows them).
    UnitKgf = 28,
    UnitTf = 29,
    UnitN = 30,
    UnitKN = 31,
    UnitKPa = 32,
    UnitMPa = 33,
    UnitKgfPerCm2 = 34,
    UnitTfPerCm2 = 35,
    UnitMm = 36,

    // Debug mode switch and the Help menu.
    ActionDebugMode = 37,
    MenuHelp = 38,
    ActionHelp = 39,
    ActionAbout = 40,

    // Curve data copy and chart axis titles.
    ImpactSuffix = 41,
    AxisTime = 42,
    AxisDisplacement = 43,
    AxisForce = 44,

    // Table 1 headers.
    HeaderSeries = 45,
    HeaderDate = 46,
    HeaderTime = 47,
    HeaderDateFormat = 48,
    HeaderTimeFormat = 49,
    HeaderEvd = 50,
    HeaderEvdUnit = 51,
    HeaderKu = 52,
    HeaderSV = 53,
    HeaderForce = 54,
    HeaderForceN = 55,
    HeaderForceKN = 56,
    HeaderDisplacement = 57,
    HeaderDisplacementMm = 58,
    HeaderSoil = 59,
    HeaderObject = 60,
    HeaderLatitude = 61,
    HeaderLongitude = 62,
    HeaderImpacts = 63,
    HeaderCoordinates = 64,

    // Table 2 row labels.
    LabelEvd = 65,
    LabelKu = 66,
    LabelSV = 67,
    LabelDisplacement = 68,
    LabelForce = 69,
    LabelEvdDeviation = 70,
    LabelUseInAveraging = 71,

    // Version texts, skin choice, chart copies.
    AboutVersion = 72,
    ProgramVersion = 73,
    SkinSelected = 74,
    ActionCopyChart = 75,
    ActionCopyDisplacementData = 76,
    ActionCopyForceData = 77,
    ChartCopied = 78,
    ChartDataCopied = 79,

    // File and project errors, questions and notices.
    CannotCreateFolder = 80,
    CannotCreateTempFolder = 81,
    CannotCreateFile = 82,
    ConvertedFileExists = 83,
    OpenFileTitle = 84,
    DeleteSeriesQuestion = 85,
    FileUnreadable = 86,
    ConvertingProjectFile = 87,
    UnpackingProject = 88,
    ConvertingProject = 89,
    PhoneProjectUnzipFailed = 90,
    PhoneProjectNoJson = 91,
    FileRead = 92,
    FileSaved = 93,

    // Archive report title lines.
    ReportTitle = 94,
    ReportCreatedOn = 95,

    // Instrument link, archive download, names and coefficients editors.
    InstrumentConnected = 96,
    InstrumentDisconnected = 97,
    ArchiveEmpty = 98,
    ReadingArchiveParameters = 99,
    ArchiveParametersRead = 100,
    ReadingData = 101,
    DataRead = 102,
    SeriesCountPrefix = 103,
    ImpactCountPrefix = 104,
    ReadingSoilNames = 105,
    ReadingObjectNames = 106,
    ReadingKu = 107,
    SoilNamesRead = 108,
    ObjectNamesRead = 109,
    KuRead = 110,
    KuNotSupported = 111,
    WritingSoilNames = 112,
    WritingObjectNames = 113,
    WritingKu = 114,
    SoilNamesWritten = 115,
    ObjectNamesWritten = 116,
    KuWritten = 117,
    NamesReadFromFile = 118,
    NamesSavedToFile = 119,
    KuReadFromFile = 120,
    KuSavedToFile = 121,
    NamesDefaultsFilled = 122,
    KuDefaultsFilled = 123,
    ColumnSoilName = 124,
    LinkError = 125,
    UnknownLinkError = 126,
    UnknownCommand = 127,
    CheckConnection = 128,

    // Editor buttons.
    ButtonFromDevice = 129,
    ButtonToDevice = 130,
    ButtonFromFile = 131,
    ButtonToFile = 132,
    ButtonDefaults = 133,
    ButtonClose = 134,

    // Screen image, clock, memory dump.
    ScreenReading = 135,
    ScreenRead = 136,
    ClockSyncing = 137,
    ClockSyncNotNeeded = 138,
    ClockSynced = 139,
    EepromReadStarted = 140,
    EepromReadDone = 141,
    FlashReadStarted = 142,
    FlashReadDone = 143,
    EepromSizeMismatch = 144,
    FileCrcMismatch = 145,
    Table2DataError = 146,
    WriteFromFileError = 147,
    DeviceReadError = 148,
    ReadToFileError = 149,

    // Report question, clipboard copies, auxiliary windows opening and closing.
    ReportSelectionQuestion = 150,
    ReportCreated = 151,
    SelectionCopied = 152,
    Table1Copied = 153,
    Table2Copied = 154,
    SaveChangesQuestion = 155,
    ProtocolWindowOpened = 156,
    ScreenWindowOpened = 157,
    NamesWindowOpened = 158,
    KuWindowOpened = 159,
    ProtocolWindowClosed = 160,
    ScreenWindowClosed = 161,
    NamesWindowClosed = 162,
    KuWindowClosed = 163,

    // Screen capture window.
    ScreenWindowTitle = 164,
    ScreenButtonRead = 165,
    ScreenButtonDelete = 166,
    ScreenButtonClose = 167,
    ScreenDoubleSize = 168,
    ScreenFileCounter = 169,
    ScreenDeleteQuestion = 170,
    ScreenFilesDeleted = 171,
    ScreenButtonCopy = 172,
    ScreenButtonSave = 173,
    ScreenAuto = 174,
    ScreenSaved = 175,
    ScreenCopied = 176,
    NamesChangedQuestion = 177,
    KuChangedQuestion = 178,

    // History window caption.
    HistoryWindowTitle = 179,

    // Instrument command names, in command code order (see CommandNameFirst).
    UsbReadScreenLine = 180,
    UsbReadEeprom = 181,
    UsbReadFlash = 182,
    UsbReadTail = 183,
    UsbReadNextRecord = 184,
    UsbReadCount = 185,
    UsbReadSoils = 186,
    UsbWriteSoil = 187,
    UsbReadObjects = 188,
    UsbWriteObject = 189,
    UsbReboot = 190,
    UsbReadKu = 191,
    UsbWriteKu = 192,
    UsbInvalidParameter = 193,
    UsbDataStructureError = 194,

    // Editor window captions and the generic transfer errors.
    NamesWindowTitle = 195,
    KuWindowTitle = 196,
    TransferReadFailed = 197,
    TransferWriteFailed = 198,

    // Hemisphere marks of coordinates.
    HemisphereSouth = 199,
    HemisphereNorth = 200,
    HemisphereWest = 201,
    HemisphereEast = 202,

    // Acceptance against the project's requirements: verdicts, lots, the statistics' heads.
    AcceptanceSeriesPass = 203,
    AcceptanceSeriesFail = 204,
    AcceptanceSeriesNone = 205,
    AcceptanceLotAccepted = 206,
    AcceptanceLotRejected = 207,
    AcceptanceLotIncomplete = 208,
    AcceptanceWholeProject = 209,
    AcceptanceLot = 210,
    AcceptanceRequirementsTitle = 211,
    AcceptanceRule = 212,
    AcceptanceRuleEach = 213,
    AcceptanceRuleQuantile = 214,
    AcceptanceLots = 215,
    AcceptanceLotsProject = 216,
    AcceptanceLotsObject = 217,
    AcceptanceVerdict = 218,
    AcceptanceNoValue = 219,
    AcceptanceMean = 220,
    AcceptanceMin = 221,
    AcceptanceMax = 222,
    AcceptanceBelowMin = 223,
    AcceptanceMs = 224,

    // Instrument command code c (1..14) names itself with entry CommandNameFirst + c - 1.
    CommandNameFirst = UsbReadScreenLine,
};

static_assert(int(MsgId::AcceptanceMs) == MessageCount - 1,
              "the last named entry must be the last entry of the catalogue");

// Column 0 Russian, column 1 English; UTF-16 literals, never changed at run time.
extern const std::array<std::array<const char16_t*, 2>, MessageCount> Messages;

// Entry id in the given language (0 or 1), or in the current language (LanguageFlag).
QString Msg(MsgId id, int language);
QString Msg(MsgId id);
// The same by a computed entry number; an empty text for n outside 0..MessageCount - 1.
QString Msg(int n, int language);
QString Msg(int n);
// A local pair under the same rule: Russian when LanguageFlag is 0, else English.
QString Tr(const char16_t* russian, const char16_t* english);
