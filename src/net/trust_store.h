// Where TLS connections find the certificates they trust by default.
//
// libcurl's default reads the system's whole CA bundle (some 150 certificates) into every
// connection it makes, and a connection keeps that copy while it stays open: 100 kept-alive
// connections to one site held 100 copies (over 120 MiB) and spent seconds of CPU parsing
// them. The system's certificate folder holds the same certificates one per file under the
// hash of their subject, so a connection given only the folder reads the one issuer its
// server's chain names, when it needs it.
#pragma once

#include <filesystem>
#include <string>

namespace pel {

// Whether `folder` is laid out as OpenSSL looks certificates up by hash: it holds at least one
// entry named by eight hex digits, a dot and a number ("5ad8a5d6.0").
bool isHashedCertificateFolder(const std::filesystem::path& folder);

// libcurl's built-in certificate folder when it is laid out by hash; empty otherwise (the
// connections then keep libcurl's defaults).
std::string systemCertificateFolder();

}  // namespace pel
