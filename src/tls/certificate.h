#pragma once
// The server's own certificate, for when the settings name none: made once,
// at the first start that needs it, for the machine's host name, "localhost"
// and every address of its interfaces, self-signed, and kept in the data
// folder. Both files are readable by their owner only.
//
// Threads: main thread, before the server starts.

#include <string>

namespace corvane::tls {

struct CertificateFiles {
    std::string certificate;  // PEM certificate
    std::string key;          // PEM private key
    bool generated = false;   // made by this call
};

// The names of the two files in `folder`.
CertificateFiles OwnCertificateFiles(const std::string& folder);

// The own certificate's files in `folder`; when either is missing both are
// made first (an elliptic-curve P-256 key, ten years of validity). Raises
// Error when they cannot be made or written.
CertificateFiles EnsureOwnCertificate(const std::string& folder);

}  // namespace corvane::tls
