/*
 * Builds the starting AppSettings. The page and book folders begin as the program's own folder.
 * The site addresses and domain markers, the update address and the mark hosts come from the build
 * configuration, each passed through gbk before it is stored. The certificate folder comes from
 * the system.
 */
#include "build_config.h"
#include "core/app_state.h"
#include "net/trust_store.h"
#include "text/encoding.h"

namespace pel {

AppSettings buildSettings() {
    AppSettings settings;
    settings.programDirectory = executableDirectory();
    settings.pageDirectory = settings.programDirectory;
    settings.bookDirectory = settings.programDirectory;
    // Sites are numbered from 1 to kSiteCount inclusive, so index 0 of these arrays is not filled
    // here.
    for (int site = 1; site <= kSiteCount; ++site) {
        settings.sites.baseUrl[site] = gbk(build::kSiteUrl[site]);
        settings.sites.domainMarker[site] = gbk(build::kSiteDomain[site]);
    }
    settings.sites.updateUrl = gbk(build::kUpdateUrl);
    settings.marks.xswHost = gbk(build::kMarkXswHost);
    settings.marks.meikeName = gbk(build::kMarkMeikeName);
    settings.marks.meikeHost = gbk(build::kMarkMeikeHost);
    settings.marks.site3Domain = gbk(build::kMarkSite3Domain);
    settings.marks.site4Host = gbk(build::kMarkSite4Host);
    settings.marks.site4MobileHost = gbk(build::kMarkSite4MobileHost);
    settings.net.caFolder = systemCertificateFolder();
    return settings;
}

}  // namespace pel
