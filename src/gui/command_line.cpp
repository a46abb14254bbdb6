/*
 * Turns the argument list into a CommandLine value and never exits or prints itself. The parser is
 * run with parse() rather than process(), so help, version and errors come back as text for the
 * caller to print. Help and version are tested before the parse result, which lets them answer
 * even on a line the parser rejected. Next come the usage checks, and then the action and option
 * values are filled in. The later action assignments overwrite earlier ones, so --try-site wins
 * over --list-sites, which wins over --clear-cache.
 */
#include "gui/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include "build_config.h"

namespace pel {

CommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Looks a web novel up by its title on novel sites and downloads it chapter by "
        "chapter into one text file."));
    // Not addHelpOption(): its --help-all only works through process(), which exits.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    // addVersionOption() adds -v and --version. The version line is built below instead of through
    // showVersion(), which would exit the process.
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption sites(
        QStringList{QStringLiteral("sites")},
        QStringLiteral("Read the sites from <file> instead of pelnoria.ini in the program's "
                       "folder or in ~/.config/Pelnoria/."),
        QStringLiteral("file"));
    const QCommandLineOption demo(
        QStringList{QStringLiteral("demo")},
        QStringLiteral("Ignore every site file and use the sites the program was built with "
                       "(a default build: its embedded demo sites)."));
    const QCommandLineOption noCache(
        QStringList{QStringLiteral("no-cache")},
        QStringLiteral("Download every chapter again instead of taking the chapters kept from "
                       "earlier downloads (what is fetched is still kept)."));
    const QCommandLineOption clearCache(
        QStringList{QStringLiteral("clear-cache")},
        QStringLiteral("Delete the chapters kept from earlier downloads, then exit."));
    const QCommandLineOption format(
        QStringList{QStringLiteral("format")},
        QStringLiteral("Save books as <format>: txt (GBK text, the default), utf8 (UTF-8 text) "
                       "or epub. Wins over the site file and the window's last choice."),
        QStringLiteral("format"));
    const QCommandLineOption listSites(
        QStringList{QStringLiteral("list-sites")},
        QStringLiteral("List every site with where its definition came from, then exit."));
    const QCommandLineOption trySite(
        QStringList{QStringLiteral("try-site")},
        QStringLiteral("Search <site> (an id, or a definition file) for the title that follows "
                       "and print every step: the search, the hit, each field, the chapter "
                       "index and the first chapter. Then exit."),
        QStringLiteral("site"));
    // Declared so that the help text names the title. Whether a title is allowed is decided after
    // parsing.
    parser.addPositionalArgument(QStringLiteral("title"),
                                 QStringLiteral("With --try-site: the title to search for."));
    parser.addOption(listSites);
    parser.addOption(trySite);
    parser.addOption(sites);
    parser.addOption(format);
    parser.addOption(demo);
    parser.addOption(noCache);
    parser.addOption(clearCache);

    CommandLine line;
    // A failed parse is only recorded here. Its result is used after help and version have had
    // their turn.
    const bool parsed = parser.parse(arguments);
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Help;
        line.output = parser.helpText();
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::Version;
        line.output = QStringLiteral("Pelnoria " PELNORIA_VERSION "\n");
        return line;
    }
    // A title counts only when parsing succeeded. For example, --try-site biqu a b leaves two
    // positional arguments and gets this usage error.
    const bool trying = parsed && parser.isSet(trySite);
    if (trying && parser.positionalArguments().size() != 1) {
        line.action = CommandLine::Action::Error;
        line.output = QStringLiteral(
            "--try-site needs a site and one title: "
            "pelnoria --try-site biqu \"title\"\n");
        return line;
    }
    // Covers two cases: a parse failure, reported with the parser's own error text, and a
    // positional argument given without --try-site, reported by its first value.
    if (!parsed || (!trying && !parser.positionalArguments().isEmpty())) {
        line.action = CommandLine::Action::Error;
        const QString what = parsed ? QStringLiteral("Unexpected argument '%1'.")
                                          .arg(parser.positionalArguments().constFirst())
                                    : parser.errorText();
        line.output = what + QStringLiteral("\nTry 'pelnoria --help' for the options.\n");
        return line;
    }
    // value() is empty both for an unset option and for an empty one such as --sites=. Rejecting
    // the empty one keeps an empty sitesFile meaning "not given".
    if (parser.isSet(sites) && parser.value(sites).isEmpty()) {
        line.action = CommandLine::Action::Error;
        line.output = QStringLiteral("--sites needs the name of a site file.\n");
        return line;
    }
    // These assignments run in order, so when several actions are on the line the last matching
    // one stays.
    if (parser.isSet(clearCache))
        line.action = CommandLine::Action::ClearCache;
    if (parser.isSet(listSites))
        line.action = CommandLine::Action::ListSites;
    if (trying) {
        line.action = CommandLine::Action::TrySite;
        line.trySite = parser.value(trySite);
        line.tryTitle = parser.positionalArguments().constFirst();
    }
    line.demo = parser.isSet(demo);
    line.noCache = parser.isSet(noCache);
    line.sitesFile = parser.value(sites);
    // The format text is copied unvalidated. An unknown name still yields Action::Run here.
    line.format = parser.value(format);
    return line;
}

}  // namespace pel
