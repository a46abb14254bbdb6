// The search worker of a site: one pipeline for every site definition.
#pragma once

#include "core/app_state.h"

namespace pel {

// Thread entry for the enabled site of number `site` (1-based, the definitions' order).
void runSiteSearch(AppState& app, int site);
// The first site's worker under the name its callers know (the parameter is ignored).
void runDirectDownloadSiteSearch(AppState& app, int);

}  // namespace pel
