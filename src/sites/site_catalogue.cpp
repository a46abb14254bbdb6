/*
 * Builds the list of site definitions. The built-in definition files are loaded first, then every
 * ".toml" file of the user's folder in sorted path order. Each loaded definition replaces the one
 * with the same id or is appended. A file that cannot be loaded adds a message to the catalogue's
 * errors and the load goes on. Lookups return pointers into the catalogue's vector, so they hold
 * only while that vector is unchanged.
 */
#include "sites/site_catalogue.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sites/site_loader.h"

namespace pel {

namespace {

// A definition file is small; anything far larger is not one.
constexpr std::uintmax_t kMaxDefinitionBytes = 1 << 20;

}  // namespace

std::vector<const SiteDefinition*> SiteCatalogue::enabled() const {
    std::vector<const SiteDefinition*> out;
    for (const SiteDefinition& site : sites) {
        if (site.enabled)
            out.push_back(&site);
    }
    return out;
}

const SiteDefinition* SiteCatalogue::find(std::string_view id) const {
    for (const SiteDefinition& site : sites) {
        if (site.id == id)
            return &site;
    }
    return nullptr;
}

// Replacing in place keeps a site's position. A user file that redefines a built-in id keeps the
// built-in's place in the order, and a new id goes last.
void putSite(SiteCatalogue& catalogue, SiteDefinition site) {
    for (SiteDefinition& known : catalogue.sites) {
        if (known.id == site.id) {
            known = std::move(site);
            return;
        }
    }
    catalogue.sites.push_back(std::move(site));
}

SiteCatalogue builtInCatalogue() {
    SiteCatalogue catalogue;
    for (const BuiltInSiteFile& file : builtInSiteFiles()) {
        SiteLoad load = loadSiteDefinition(file.text, "built-in " + std::string(file.name));
        if (load.definition) {
            // The origin is set after loading, so it reads "built-in" whatever name the load was
            // given.
            load.definition->origin = "built-in";
            putSite(catalogue, std::move(*load.definition));
        } else {
            catalogue.errors.push_back(load.error);
        }
    }
    return catalogue;
}

SiteCatalogue loadSiteCatalogue(const std::filesystem::path& userFolder) {
    SiteCatalogue catalogue = builtInCatalogue();
    std::error_code error;
    // A folder that is unset, missing or cannot be checked leaves only the built-ins.
    if (userFolder.empty() || !std::filesystem::is_directory(userFolder, error))
        return catalogue;
    std::vector<std::filesystem::path> files;
    // If the folder cannot be opened, the iterator starts at its end and no file is read.
    for (const auto& entry : std::filesystem::directory_iterator(userFolder, error)) {
        if (entry.path().extension() == ".toml" && entry.is_regular_file(error))
            files.push_back(entry.path());
    }
    // Sorting makes the order, and which of two files with one id wins (the later one),
    // independent of the order in which the folder is listed.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        const std::string origin = file.string();
        // On error file_size returns the largest value, so a file whose size cannot be read is
        // also reported as too large.
        if (std::filesystem::file_size(file, error) > kMaxDefinitionBytes || error) {
            catalogue.errors.push_back(origin + ": is too large to be a site definition");
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // A file that could not be opened leaves the stream failed.
        if (!in) {
            catalogue.errors.push_back(origin + ": cannot be read");
            continue;
        }
        SiteLoad load = loadSiteDefinition(text.str(), origin);
        if (load.definition) {
            putSite(catalogue, std::move(*load.definition));
        } else {
            catalogue.errors.push_back(load.error);
        }
    }
    return catalogue;
}

std::filesystem::path userSitesFolder() {
    // XDG_CONFIG_HOME is used when it is set and not empty, otherwise HOME's ".config". With
    // neither, the empty path makes loadSiteCatalogue use only the built-ins.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::filesystem::path(config) / "Pelnoria" / "sites";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".config" / "Pelnoria" / "sites";
    return {};
}

}  // namespace pel
