// A site definition read from TOML, with every fault named by its file, its line or key and
// the reason; a definition with a fault is not used.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sites/site_definition.h"

namespace pel {

struct SiteLoad {
    std::optional<SiteDefinition> definition;
    std::string error;  // "origin: key: reason" or "origin:line N: reason" when not loaded
};

// `toml` is the file's text (UTF-8); `origin` names it in messages and in the definition.
SiteLoad loadSiteDefinition(std::string_view toml, const std::string& origin);

}  // namespace pel
