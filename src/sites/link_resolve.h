// A link of a page made whole against the page's address, as a browser would: an address
// with a scheme stays, "//host/..." takes the page's scheme, "/path" the page's scheme and
// host, anything else the page's folder; "." and ".." segments are folded.
#pragma once

#include "text/text.h"

namespace pel {

Text resolveLink(const Text& pageUrl, const Text& link);

}  // namespace pel
