// The bilingual catalogue. Entries are addressed by their names in MsgId, whose values are the
// fixed entry numbers (and by command code for the instrument command names), so an entry is
// never removed or moved: one that is no longer shown keeps its slot and its name.

#include "i18n/messages.h"

#include <cstddef>

std::atomic<int32_t> LanguageFlag{0};

// Defined constexpr (the header only promises a const table) so that the checks below run at
// compile time: a missing initializer would otherwise leave a null entry that only a user
// would find.
constexpr std::array<std::array<const char16_t*, 2>, MessageCount> Messages = {{
    // Program names: the long one titles the main window and the About box, the short one
    // prefixes the title once a project is open.
    /*   0 */ {u"ВРК-1.2. Динамический плотномер грунта", u"VRK-1.2. Drop weight tester"},
    /*   1 */ {u"ВРК-1.2", u"VRK-1.2"},

    // Main window menus and commands.
    /*   2 */ {u"Файл", u"File"},
    /*   3 */ {u"Открыть...", u"Open..."},
    /*   4 */ {u"Сохранить", u"Save"},
    /*   5 */ {u"Сохранить как...", u"Save as..."},
    /*   6 */ {u"Печать отчета...", u"Print Report..."},
    /*   7 */ {u"Печать протокола (ГОСТ Р 59866)", u"Printing of the protocol (GOST R 59866)"},
    /*   8 */ {u"Выход", u"Exit"},
    /*   9 */ {u"Правка", u"Edit"},
    /*  10 */ {u"Копировать таблицу 1 в буфер обмена", u"Copy table 1 to clipboard"},
    /*  11 */ {u"Копировать выделенное в буфер обмена", u"Copy select to clipboard"},
    /*  12 */ {u"Копировать таблицу 2 в буфер обмена", u"Copy table 2 to clipboard"},
    /*  13 */ {u"Удаление результата(ов)", u"Delete Result(s)"},
    /*  14 */ {u"Прибор", u"Instrument"},
    /*  15 */ {u"Чтение архива из прибора", u"Reading the archive from the device"},
    /*  16 */ {u"Чтение образа экрана", u"Screenshot"},
    /*  17 */
    {u"Редактирование названий грунтов и объектов", u"Editing the names of soils and objects"},
    /*  18 */
    {u"Редактирование коэффициентов вычисления Kу", u"Editing Ku calculation coefficients"},
    /*  19 */
    {u"Чтение EEPROM и Flash прибора в файлы", u"Reading the instrument's EEPROM & Flash to files"},

    // No command of ours reads the Flash alone; the entry keeps its place.
    /*  20 */ {u"Чтение Flash прибора в файл", u"Reading the instrument's Flash to a file"},

    // Debug mode notices.
    /*  21 */ {u"Включен режим отладки", u"Debug mode enabled"},
    /*  22 */ {u"Режим отладки выключен", u"Debug mode disabled"},
    /*  23 */
    {u"Режим отладки включен через файл конфигурации", u"Debug mode enabled via config file"},

    // Parameters menu.
    /*  24 */ {u"Параметры", u"Parameters"},
    /*  25 */ {u"Язык (Language)", u"Language (Язык)"},
    /*  26 */ {u"Выбор внешнего вида", u"Skin selection"},
    /*  27 */ {u"Ободок вокруг окна", u"The Border around the window"},

    // Units no window shows; kept so that the numbers after them stay put.
    /*  28 */ {u"кгс", u"kgf"},
    /*  29 */ {u"тс", u"tf"},
    /*  30 */ {u"Н", u"N"},
    /*  31 */ {u"кН", u"kN"},
    /*  32 */ {u"кПа", u"kPa"},
    /*  33 */ {u"МПа", u"MPa"},
    /*  34 */ {u"кгс/см2", u"kgf/cm2"},
    /*  35 */ {u"тс/см2", u"tf/cm2"},
    /*  36 */ {u"мм", u"mm"},

    // Debug mode switch and the Help menu.
    /*  37 */ {u"Разрешение отладки", u"Enable Debug Mode"},
    /*  38 */ {u"Помощь", u"Help"},
    /*  39 */ {u"Помощь...", u"Help..."},
    /*  40 */ {u"О программе...", u"About..."},

    // Curve data copy and chart axis titles.
    /*  41 */ {u"-й сброс", u"-st impact"},
    /*  42 */ {u"Время, мс", u"Time, ms"},
    /*  43 */ {u"Перемещение, мм", u"Displacement, mm"},
    /*  44 */ {u"Сила, кН", u"Force, kN"},

    // Table 1 headers, row 0 and row 1. In "Kу" the K is Latin and the у Cyrillic, and
    // "Longtitude" is spelt so: both are the texts users know from the tables.
    /*  45 */ {u"№ серии", u"№ series"},
    /*  46 */ {u"Дата", u"Date"},
    /*  47 */ {u"Время", u"Time"},
    /*  48 */ {u"д.м.г", u"d:m:y"},
    /*  49 */ {u"ч:м:с", u"h:m:s"},
    /*  50 */ {u"Дин. модуль", u"Dyn. modulus"},
    /*  51 */ {u"Evd, МПа", u"Evd, MPa"},
    /*  52 */ {u"Коэф. уплотн.", u"Compaction ratio"},
    /*  53 */ {u"Степень уплотн.", u"Degree of compact."},
    /*  54 */ {u"Сила удара", u"Impact force"},
    /*  55 */ {u"F, Н", u"F, N"},
    /*  56 */ {u"F, кН", u"F, kN"},
    /*  57 */ {u"Перемещение", u"Displacement"},
    /*  58 */ {u"S, мм", u"S, mm"},
    /*  59 */ {u"Грунт", u"Soil"},
    /*  60 */ {u"Объект", u"Object"},
    /*  61 */ {u"Широта", u"Latitude"},
    /*  62 */ {u"Долгота", u"Longtitude"},
    /*  63 */ {u"Сбросов", u"Impacts"},

    // Report column that folds latitude and longitude together.
    /*  64 */ {u"Координаты", u"Coordinates"},

    // Table 2 row labels.
    /*  65 */ {u"Дин. модуль Evd, МПа", u"Evd, MPa"},
    /*  66 */ {u"Коэф. уплотн. Kу", u"Compaction ratio Ku"},
    /*  67 */ {u"Степень уплотн. (S/V), мс", u"Degree of compact. of soil, ms"},
    /*  68 */ {u"Виброперемещение S, мм", u"Displacement S, mm"},
    /*  69 */ {u"Сила удара F, кН", u"Impact force, kN"},
    /*  70 */ {u"Отклонение Evd от среднего, %", u"Deviation from the average (Evd), %"},
    /*  71 */ {u"Использование при усреднении", u"Use in averaging"},

    // Version label of the About box; the Russian text ends in a blank, the English one does
    // not, and the caller adds one more in both languages.
    /*  72 */ {u"Версия ", u"Version"},
    /*  73 */ {u"ВРК-1.2 версия: ", u"VRK-1.2 version: "},

    // Skin choice and chart copies.
    /*  74 */ {u"Выбран скин \"", u"Skin selected: \""},
    /*  75 */ {u"Копировать график в буфер обмена", u"Copy chart to clipboard"},
    /*  76 */
    {u"Копировать данные графика перемещения в буфер обмена",
     u"Copy the data of the movement graph to the clipboard"},
    /*  77 */
    {u"Копировать данные графика силы в буфер обмена", u"Copy force graph data to clipboard"},
    /*  78 */ {u"График(и) скопирован(ы) в буфер обмена", u"Chart copied to clipboard"},
    /*  79 */ {u"Данные графиков скопированы в буфер обмена", u"Chart data copied to clipboard"},

    // File and project errors, questions and notices. Texts ending in a blank or an opening
    // quote are prefixes: the caller appends a name or a number (and the closing quote).
    /*  80 */ {u"Не могу создать папку ", u"Can't create folder "},
    /*  81 */ {u"Не могу создать временную папку", u"Can't create temporary folder "},
    /*  82 */
    {u"Не удается создать файл. Возможно, нет места на диске или диск защищен от записи",
     u"Can't create data file. It may be no free space or disk is write protected"},
    /*  83 */
    {u"Преобразованный файл проекта уже существует. Перезаписать?",
     u"The converted project file already exists. Overwrite it?"},
    /*  84 */ {u"Открыть файл...", u"Open file..."},

    // No English wording came with the deletion question; this one is ours.
    /*  85 */ {u"Удалить выбранные серии?", u"Delete the selected series?"},
    /*  86 */ {u"Файл не читается или испорчен", u"File is not readable or damaged"},
    /*  87 */
    {u"Преобразование формата проекта, файл ", u"Conversion of the project format, file "},
    /*  88 */ {u"Распаковка файлов проекта...", u"Unpacking the project files..."},
    /*  89 */ {u"Преобразование проекта...", u"Project conversion..."},
    /*  90 */
    {u"Не удалось распаковать файл проекта со смартфона",
     u"It was not possible to unzip the project file from the smartphone"},
    /*  91 */
    {u"В проекте со смартфона не найден .json-файл",
     u"The .json file was not found in the project from the smartphone"},
    /*  92 */ {u"Считан файл \"", u"File readed \""},
    /*  93 */ {u"Сохранен файл \"", u"File saved \""},

    // Archive report title lines.
    /*  94 */ {u"Измеренные значения модуля упругости", u"Measured values of the elastic modulus"},
    /*  95 */ {u"отчет создан", u"report created on"},

    // Instrument link, archive download and the names and coefficients editors.
    /*  96 */ {u"Прибор подключен к USB-порту", u"The Instrument is connected to a USB port"},
    /*  97 */ {u"Прибор отключен от USB-порта", u"Instrument disconnected from USB port"},
    /*  98 */ {u"Архив пуст", u"Archive is empty"},
    /*  99 */ {u"Чтение параметров архива...", u"Reading archive parameters..."},
    /* 100 */ {u"Параметры считаны", u"Param readed"},
    /* 101 */ {u"Чтение данных...", u"Reading Data..."},
    /* 102 */ {u"Данные считаны", u"Data readed"},
    /* 103 */ {u"Серий: ", u"Series: "},
    /* 104 */ {u"сбросов: ", u"impacts: "},
    /* 105 */ {u"Чтение названий грунтов", u"Reading soil names"},
    /* 106 */ {u"Чтение названий объектов", u"Reading the names of objects"},
    /* 107 */ {u"Чтение коэффициентов вычисления Kу", u"Reading Ku calculation coefficients"},
    /* 108 */ {u"Названия грунтов считаны", u"The names of the soils are read"},
    /* 109 */ {u"Названия объектов считаны", u"The names of the objects are read"},
    /* 110 */ {u"Коэффициенты вычисления Kу считаны", u"Calculation coefficients Ku are read"},
    /* 111 */
    {u"Чтение коэффициентов не поддерживается прибором",
     u"The reading of coefficients is not supported by the device"},
    /* 112 */ {u"Запись в прибор названий грунтов", u"Saving of soil names into the device"},
    /* 113 */
    {u"Запись в прибор названий объектов", u"Saving the names of objects into the device"},
    /* 114 */
    {u"Запись в прибор коэффициентов вычисления Kу",
     u"Saving of Ku calculation coefficients into the device"},
    /* 115 */
    {u"Названия грунтов записаны в прибор", u"The names of the soils are saved in the device"},
    /* 116 */
    {u"Названия объектов записаны в прибор", u"The names of the objects are saved in the device"},
    /* 117 */
    {u"Коэффициенты вычисления Kу записаны в прибор",
     u"The coefficients of calculating Ku are saved in the device"},
    /* 118 */
    {u"Названия грунтов и объектов считаны из файла ",
     u"The names of soils and objects are read from the file "},
    /* 119 */
    {u"Названия грунтов и объектов сохранены в файл ",
     u"The names of soils and objects are saved in the file "},
    /* 120 */
    {u"Значения коэффициентов считаны из файла ",
     u"The coefficient values are read from the file "},
    /* 121 */
    {u"Значения коэффициентов сохранены в файл ", u"The coefficient values are saved to a file "},
    /* 122 */
    {u"Таблицы заполнены названиями грунтов и объектов по умолчанию",
     u"The tables are filled with the names of soils and objects by default"},
    /* 123 */
    {u"Таблица заполнена значениями коэффициентов вычисления Kу по умолчанию",
     u"The table is filled with default values of Ku calculation coefficients"},
    /* 124 */ {u"Название грунта", u"Soil name"},
    /* 125 */ {u"Ошибка связи", u"Link Error"},
    /* 126 */
    {u"Неизвестная ошибка связи по USB. Выключите прибор, перезапустите программу",
     u"Unknown USB connection error. Turn off the device, restart the program"},
    /* 127 */ {u"Неизвестный код USB-команды", u"Unknown USB command code"},
    /* 128 */ {u"Проверьте подключение", u"Check Connection"},

    // Editor buttons.
    /* 129 */ {u"Из прибора", u"From device"},
    /* 130 */ {u"В прибор", u"To device"},
    /* 131 */ {u"Из файла", u"From file"},
    /* 132 */ {u"В файл", u"To file"},
    /* 133 */ {u"По умолчанию", u"Default"},
    /* 134 */ {u"Закрыть", u"Close"},

    // Screen image, clock, memory dump.
    /* 135 */ {u"Чтение образа экрана...", u"Screenshot reading..."},
    /* 136 */ {u"Образ экрана считан", u"Screenshot readed"},
    /* 137 */ {u"Синхронизация времени...", u"Time synchronization..."},
    /* 138 */ {u"Синхронизация времени не требуется", u"Time synchronization is not required"},
    /* 139 */ {u"Синхронизация времени проведена", u"Time synchronized"},
    /* 140 */
    {u"Начато чтение содержимого EEPROM в файл \"", u"Started reading EEPROM content to file \""},
    /* 141 */ {u"Содержимое EEPROM считано в файл \"", u"EEPROM content read into file \""},
    /* 142 */
    {u"Начато чтение содержимого Flash в файл \"", u"Started reading Flash content to file \""},
    /* 143 */ {u"Содержимое Flash считано в файл \"", u"Flash content read into file \""},
    /* 144 */
    {u"Размер файла не соответствует размеру EEPROM. Запись отменена",
     u"File size does not match EEPROM size. Write canceled"},
    /* 145 */ {u"Не совпал CRC файла. Запись отменена", u"File CRC did not match. Write canceled"},
    /* 146 */ {u"Ошибка данных (таблица 2)", u"Data Error (table 2)"},
    /* 147 */ {u"Ошибка записи данных из файла \"", u"Error writing data from file \""},
    /* 148 */ {u"Ошибка чтения данных из прибора", u"Error reading data from the device"},
    /* 149 */ {u"Ошибка чтения данных в файл \"", u"Error reading data into file \""},

    // Report question, clipboard copies and the notices of auxiliary windows opening and closing.
    /* 150 */
    {u"Сформировать отчет по выделенному блоку? (\"Нет\" - по всему архиву)",
     u"Generate a report on the selected block? (\"No\" - for the entire archive)"},
    /* 151 */ {u"Сформирован отчет по проекту \"", u"The report on the project \""},
    /* 152 */
    {u"Выделенные данные скопированы в буфер обмена",
     u"The highlighted data is copied to the clipboard."},
    /* 153 */ {u"Данные таблицы 1 скопированы в буфер обмена", u"Table 1 data copied to clipboard"},
    /* 154 */ {u"Данные таблицы 2 скопированы в буфер обмена", u"Table 2 data copied to clipboard"},
    /* 155 */ {u"Данные изменены. Сохранить в файл?", u"Data changed. Save to file?"},
    /* 156 */
    {u"Открыто окно формирования протоколов ГОСТ Р 59866",
     u"The window for the formation of GOST R 59866 protocols is open"},
    /* 157 */
    {u"Открыто окно скриншотов экрана прибора",
     u"The window of screenshots of the device screen is open"},
    /* 158 */
    {u"Открыто окно редактирования названий грунтов и объектов",
     u"The window for editing the names of soils and objects is open"},
    /* 159 */
    {u"Открыто окно редактирования коэффициентов вычисления Kу",
     u"The Ku calculation coefficients editing window is open"},
    /* 160 */
    {u"Окно формирования протоколов ГОСТ Р 59866 закрыто",
     u"The window for the formation of GOST R 59866 protocols is closed"},
    /* 161 */
    {u"Окно скриншотов экрана прибора закрыто", u"The screenshots window of the device is closed"},
    /* 162 */
    {u"Окно редактирования названий грунтов и объектов закрыто",
     u"The window for editing the names of soils and objects is closed"},
    /* 163 */
    {u"Окно редактирования коэффициентов вычисления Kу закрыто",
     u"The Ku calculation coefficients editing window is closed"},

    // Screen capture window.
    /* 164 */ {u"Экран прибора", u"Screenshot"},
    /* 165 */ {u"Считать образ экрана", u"Read screen image"},
    /* 166 */ {u"Удалить файл(ы) образов", u"Delete screenshot(s)"},
    /* 167 */ {u"Закрыть", u"Close"},
    /* 168 */ {u"Двойной размер", u"Double size"},
    /* 169 */ {u"Счетчик в имени файла", u"Counter in file name"},
    /* 170 */ {u"Удалить файл(ы) образа экрана?", u"Delete screenshot(s)?"},
    /* 171 */ {u"Файлы образа экрана удалены", u"The screenshot files have been deleted"},
    /* 172 */ {u"Копирование в буфер", u"Copy to Clipboard"},
    /* 173 */ {u"Запись в файл...", u"Write to file..."},
    /* 174 */ {u"Авто", u"Auto"},
    /* 175 */
    {u"Образ экрана прибора сохранен в файл \"",
     u"The image of the device screen is saved in the file \""},
    /* 176 */
    {u"Образ экрана прибора скопирован в буфер обмена",
     u"The image of the device screen is copied to the clipboard"},
    /* 177 */
    {u"Названия изменены. Записать изменения в прибор?", u"Names changed. Save to device?"},
    /* 178 */
    {u"Коэффициенты изменены. Записать изменения в прибор?",
     u"Coefficients changed. Save to device?"},

    // History window caption.
    /* 179 */ {u"История сообщений в строке состояния", u"History of messages in the status bar"},

    // Instrument command names, addressed as 180 + command code - 1: keep this order.
    /* 180 */ {u"Чтение строки скриншота", u"Reading the screenshot line"},
    /* 181 */ {u"Чтение данных из EEPROM", u"Reading data from EEPROM"},
    /* 182 */ {u"Чтение данных из Flash", u"Reading data from Flash"},
    /* 183 */
    {u"Чтение адреса хвоста Flash-архива", u"Reading the address of the tail of the Flash archive"},
    /* 184 */
    {u"Чтение адреса следующей записи архива", u"Reading the address of the next archive entry"},
    /* 185 */ {u"Чтение количества записей архива", u"Reading the number of archive entries"},
    /* 186 */ {u"Чтение названий грунтов", u"Reading soil names"},
    /* 187 */ {u"Запись названия грунта", u"Writing the name of the soil"},
    /* 188 */ {u"Чтение названий объектов", u"Reading the names of objects"},
    /* 189 */ {u"Запись названия объекта", u"Writing the name of the object"},
    /* 190 */ {u"Перезагрузка (выключение) прибора", u"Rebooting (turning off) the device"},
    /* 191 */ {u"Чтение коэффициентов для вычисления Kу", u"Reading coefficients to calculate Ku"},
    /* 192 */
    {u"Запись коэффициентов для вычисления Kу", u"Writing coefficients for calculating Ku"},
    /* 193 */ {u"Неверный параметр USB-команды", u"Invalid command parameter"},
    /* 194 */ {u"Ошибка структуры данных USB-команды", u"USB Command Data Structure error"},

    // Editor window captions and the generic transfer errors.
    /* 195 */ {u"Названия объектов", u"Objects names"},
    /* 196 */ {u"Коэффициенты вычисления Kу", u"Coefficients of calculation of Ku"},
    /* 197 */ {u"Не удалось считать данные из прибора", u"Can't read data into instrument"},
    /* 198 */ {u"Не удалось записать данные в прибор", u"Can't write data to instrument"},

    // Hemisphere marks of coordinates: S, N, W, E.
    /* 199 */ {u"ЮШ", u"S"},
    /* 200 */ {u"СШ", u"N"},
    /* 201 */ {u"ЗД", u"W"},
    /* 202 */ {u"ВД", u"E"},

    // Acceptance against the project's requirements: series and lot verdicts, the lot of a
    // whole project, the requirement and statistics texts.
    /* 203 */ {u"соответствует", u"pass"},
    /* 204 */ {u"не соответствует", u"fail"},
    /* 205 */ {u"нет данных", u"no data"},
    /* 206 */ {u"принята", u"accepted"},
    /* 207 */ {u"отклонена", u"rejected"},
    /* 208 */ {u"недостаточно данных", u"incomplete"},
    /* 209 */ {u"Весь проект", u"Whole project"},
    /* 210 */ {u"Партия", u"Lot"},
    /* 211 */ {u"Требования", u"Requirements"},
    /* 212 */ {u"Правило", u"Rule"},
    /* 213 */ {u"каждая серия", u"each series"},
    /* 214 */ {u"10 %-квантиль партии", u"10 % quantile of the lot"},
    /* 215 */ {u"Партии", u"Lots"},
    /* 216 */ {u"весь проект", u"the whole project"},
    /* 217 */ {u"по объектам", u"by object"},
    /* 218 */ {u"Оценка", u"Verdict"},
    /* 219 */ {u"нет значения", u"no value"},
    /* 220 */ {u"среднее", u"mean"},
    /* 221 */ {u"мин.", u"min"},
    /* 222 */ {u"макс.", u"max"},
    /* 223 */ {u"ниже мин., %", u"below min, %"},
    /* 224 */ {u"мс", u"ms"},
}};

namespace {

constexpr bool AllTextsPresent() {
    for (const auto& entry : Messages) {
        for (const char16_t* text : entry) {
            if (text == nullptr || text[0] == u'\0') {
                return false;
            }
        }
    }
    return true;
}
static_assert(AllTextsPresent(), "every catalogue entry needs a Russian and an English text");

} // namespace

QString Msg(int n, int language) {
    if (n < 0 || n >= MessageCount) {
        return {};
    }
    // The flag only ever holds 0 or 1; should anything else reach here, Russian is the
    // program's home language.
    const int column = language == LangEnglish ? LangEnglish : LangRussian;
    return QString::fromUtf16(Messages[static_cast<std::size_t>(n)][column]);
}

QString Msg(int n) {
    return Msg(n, LanguageFlag.load());
}

QString Msg(MsgId id, int language) {
    return Msg(static_cast<int>(id), language);
}

QString Msg(MsgId id) {
    return Msg(static_cast<int>(id), LanguageFlag.load());
}

QString Tr(const char16_t* russian, const char16_t* english) {
    return QString::fromUtf16(LanguageFlag.load() == LangRussian ? russian : english);
}
