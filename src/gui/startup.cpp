/*
 * Works out what a run starts with. prepareStartup calls findSiteFile, which hands at most one
 * candidate to readSiteFile; that checks its type, size and INI form, gives its raw bytes and the
 * QSettings values to checkSiteFileText, and tests a book folder it sets with folderFault. A
 * usable file's values then go over the build's table through useSiteFile, and chooseFolders picks
 * the page and book folders, which are created before the page folder is probed.
 */
#include "gui/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <system_error>

#include "build_config.h"

namespace pel {
namespace {

constexpr const char* kSiteFileName = "pelnoria.ini";
// Far above any site file; a larger file is not one, and is not read into memory.
constexpr qint64 kMaxSiteFileBytes = qint64{1} << 20;

std::filesystem::path localPath(const QString& path) {
    return std::filesystem::path(path.toStdString());
}

QString qtPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// A value with an unquoted comma comes back from QSettings as a list; the file meant one text.
std::string valueText(const QVariant& value) {
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(',')).toStdString();
    return value.toString().toStdString();
}

// Each refusal is built here, so every problem text names the file and ends by saying the build's
// sites are used.
SiteFileOutcome unusable(const QString& file, const QString& reason) {
    SiteFileOutcome outcome;
    outcome.file = file;
    outcome.problem = QStringLiteral(
                          "The site file %1 is not used: %2. Pelnoria starts on the "
                          "sites it was built with.")
                          .arg(file, reason);
    return outcome;
}

}  // namespace

StartupPaths standardStartupPaths(const std::filesystem::path& programDirectory) {
    StartupPaths paths;
    paths.programDirectory = programDirectory;
    paths.configHome =
        localPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    // writableLocation gives an empty string when it finds no location; the empty, non-absolute
    // cacheHome then turns the chapter cache off in chapterCacheFolder.
    paths.cacheHome =
        localPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
    paths.downloadFolder =
        localPath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    // Read as set: the toolkit's own runtime location makes up a folder when it is unset.
    paths.runtimeDirectory = localPath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    paths.temporaryDirectory = localPath(QDir::tempPath());
    return paths;
}

SiteFileOutcome readSiteFile(const QString& file) {
    const QFileInfo info(file);
    if (!info.exists())
        return unusable(file, QStringLiteral("there is no such file"));
    if (!info.isFile())
        return unusable(file, QStringLiteral("it is not a file"));
    if (info.size() > kMaxSiteFileBytes)
        return unusable(file, QStringLiteral("it is larger than 1 MiB, which no site file is"));
    QFile raw(file);
    if (!raw.open(QIODevice::ReadOnly))
        return unusable(file, QStringLiteral("it cannot be read"));
    // Capped at one byte past the limit even though the size passed above, so the buffer stays
    // bounded if the file grew since; these bytes go to checkSiteFileText.
    const QByteArray bytes = raw.read(kMaxSiteFileBytes + 1);
    const QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return unusable(file, QStringLiteral("it is not an INI file"));
    SiteFileValues readerValues;
    // allKeys gives keys inside a section as "section/key", e.g. "paths/books" for books under
    // [paths], the form the check's key names use.
    for (const QString& key : ini.allKeys())
        readerValues[key.toStdString()] = valueText(ini.value(key));

    SiteFileOutcome outcome;
    outcome.file = file;
    outcome.check =
        checkSiteFileText(std::string_view(bytes.constData(), bytes.size()), readerValues);
    if (outcome.check.valid && !outcome.check.bookDirectory.empty()) {
        // Refused now, not after a whole download that then cannot be saved.
        const std::string fault = folderFault(outcome.check.bookDirectory);
        if (!fault.empty()) {
            const std::string where = outcome.check.bookDirectory.string();
            // The check is reset to its default and takes the folder fault under the key
            // paths/books, so the message below reads like any other bad key: the key's name
            // followed by "<folder> <fault>".
            outcome.check = {};
            outcome.check.key = "paths/books";
            outcome.check.reason = where + " " + fault;
        }
    }
    if (!outcome.check.valid) {
        const QString reason =
            QString::fromStdString(siteFileKeyName(outcome.check.key) + " " + outcome.check.reason);
        return unusable(file, reason);
    }
    return outcome;
}

SiteFileOutcome findSiteFile(const CommandLine& line, const StartupPaths& paths) {
    if (line.demo)
        return {};
    if (!line.sitesFile.isEmpty())
        return readSiteFile(line.sitesFile);
    for (const std::filesystem::path& candidate :
         {paths.programDirectory / kSiteFileName, paths.configHome / "Pelnoria" / kSiteFileName}) {
        const QString file = qtPath(candidate);
        // Only existence is tested, so a directory with this name stops the search and comes back
        // refused as "it is not a file".
        if (QFileInfo::exists(file))
            return readSiteFile(file);
    }
    return {};
}

std::filesystem::path chapterCacheFolder(const StartupPaths& paths) {
    if (!paths.cacheHome.is_absolute())
        return {};
    return paths.cacheHome / "Pelnoria" / "chapters";
}

Startup prepareStartup(const CommandLine& line, const StartupPaths& paths, AppSettings buildTable,
                       const WritableProbe& writable) {
    Startup startup;
    startup.settings = std::move(buildTable);
    const SiteFileOutcome siteFile = findSiteFile(line, paths);
    startup.problem = siteFile.problem;
    // Only the check's valid flag decides; a refused file leaves the build's table as it was while
    // its problem still goes out.
    const bool fileInUse = siteFile.check.valid;
    if (fileInUse)
        useSiteFile(startup.settings, siteFile.check);
    // The demo sites start only when the build's PELNORIA_SITES_DEMO flag is set and no site file
    // is in use.
    startup.startDemoSites = PELNORIA_SITES_DEMO && !fileInUse;
    // With no site file the cache folder is always set; a site file that turns the cache off
    // leaves the value useSiteFile or the build table gave.
    if (!fileInUse || siteFile.check.cacheEnabled)
        startup.settings.chapterCacheDirectory = chapterCacheFolder(paths);
    // noCache only clears readChapterCache; the cache folder chosen above stays set.
    startup.settings.readChapterCache = !line.noCache;

    // A site file's book folder goes in only while the file is in use; otherwise an empty path
    // takes its place.
    const Folders folders =
        chooseFolders({paths.programDirectory, paths.cacheHome, paths.downloadFolder,
                       fileInUse ? siteFile.check.bookDirectory : std::filesystem::path(),
                       paths.runtimeDirectory, paths.temporaryDirectory},
                      writable, makePrivateFolder);
    startup.settings.programDirectory = paths.programDirectory;
    startup.settings.pageDirectory = folders.pageDirectory;
    startup.settings.bookDirectory = folders.bookDirectory;
    startup.settings.spareBookDirectory = folders.spareBookDirectory;
    // A book folder that cannot be made shows up at the save, which then uses the spare one.
    std::error_code ec;
    // The error code is ignored: a failed creation throws nothing here, and the page folder's
    // failure is caught by the writable probe just below.
    std::filesystem::create_directories(folders.pageDirectory, ec);
    std::filesystem::create_directories(folders.bookDirectory, ec);
    if (!writable(folders.pageDirectory)) {
        startup.pageProblem =
            QStringLiteral(
                "No folder can be written for the list of covers (tried %1, %2 and a private "
                "folder in %3 and %4): searches will find books but show no thumbnails.")
                .arg(qtPath(paths.programDirectory), qtPath(paths.cacheHome / "Pelnoria"),
                     paths.runtimeDirectory.empty() ? QStringLiteral("the runtime folder")
                                                    : qtPath(paths.runtimeDirectory),
                     qtPath(paths.temporaryDirectory));
    }
    return startup;
}

}  // namespace pel
