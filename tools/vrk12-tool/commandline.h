#pragma once
// How vrk12-tool reads a command's words: each command describes its arguments and options
// once (a Cli::Command), and that description both drives QCommandLineParser and writes the
// command's help and usage lines, so the two cannot drift apart.
//
// The conventions: options anywhere after the command's name, "--" ends them, "--name=value"
// and "-oFILE" work as well as "--name value"; "-h" or "--help" prints the command's help on
// stdout (exit 0). Wrong use prints one line "vrk12-tool: what is wrong" and the command's usage
// on stderr, exit 2.

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

namespace Cli {

// How an option shows in the usage line; only the parsing checks are the same for all.
enum class Use {
    Optional,   // [--seed S]
    Required,   // -o OUT: the command says what is missing (and with which exit code)
    OneOf,      // --log|--evd|--ku: neighbouring OneOf options form one group
    Repeatable, // [--field KEY=VALUE]...
    InForms,    // written out in the command's forms (names read -o FILE)
};

struct Option {
    QStringList names{};   // without dashes; one letter is a short option: {"o"}, {"lang"}
    QString valueName{};   // empty for a flag
    QString description{}; // one paragraph, wrapped by the help
    Use use = Use::Optional;
    QStringList choices{}; // when not empty, the only values accepted (checked while parsing)
};

struct Argument {
    QString name{}; // FILE, INDEX
    QString description{};
    bool optional = false;
    bool repeats = false; // the last argument only: taken once or more ("PATH...")
};

class Parsed;

struct Command {
    QString name{};
    QString summary{}; // the command's line in the list of commands
    QList<Argument> arguments{};
    QList<Option> options{};
    QString details{}; // the help's paragraph under the usage
    // Usage lines after the command's name, for commands whose options depend on an argument
    // ("read -o FILE.NamesVrk"); the Optional options are added to each. Empty: one line made
    // of the arguments and options.
    QStringList forms{};
    int (*run)(const Parsed&) = nullptr;
};

// --lang ru|en, which every command with language-dependent texts takes.
Option languageOption();

// The usage lines of a command, "usage: vrk12-tool NAME ..." wrapped to the terminal width.
QString usage(const Command& command);
// The command's whole help: usage, details, arguments and options.
QString help(const Command& command);
// A command's entry in the list of commands: its usage lines and the summary beside them.
QString listEntry(const Command& command);

// "report needs FILE and -o OUT": the required arguments and options of the command.
QString requirements(const Command& command);

// Prints "vrk12-tool: why" and the usage on stderr; returns 2.
int wrongUse(const Command& command, const QString& why);

// Paragraphs wrapped to `width` columns, every line indented by `indent`.
QString wrapped(const QString& text, int indent, int width = 79);

// The words after a command's name, parsed by the command's description.
class Parsed {
public:
    Parsed(const Command& command, const QStringList& words);
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;

    // -1 when the command is to run; else the exit code of what was done: 0 after the help,
    // 2 after wrong use (unknown option, missing value, a value not among the choices, too
    // few or too many arguments).
    int status() const { return status_; }

    const Command& command() const { return command_; }
    bool isSet(const QString& name) const { return parser_.isSet(name); }
    // The last value given; empty when the option is absent.
    QString value(const QString& name) const { return parser_.value(name); }
    // Every value of a repeatable option, in order.
    QStringList values(const QString& name) const { return parser_.values(name); }
    const QStringList& arguments() const { return arguments_; }
    QString argument(int index) const { return arguments_.value(index); }

    // LangRussian or LangEnglish: --lang, else the system's language.
    int language() const;
    // Prints the message and the usage on stderr; returns 2.
    int wrongUse(const QString& why) const { return Cli::wrongUse(command_, why); }

private:
    QString problem(const QStringList& words) const;

    const Command& command_;
    QCommandLineParser parser_;
    QStringList arguments_;
    int status_ = -1;
};

// Parses and runs a command: its exit code.
int run(const Command& command, const QStringList& words);

// Writes text to stdout (UTF-8) and returns 0.
int printOut(const QString& text);

} // namespace Cli
