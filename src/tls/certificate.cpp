/*
 * Makes and stores a self-signed certificate and private key for the server whenever either file
 * is missing from the given folder. EnsureOwnCertificate generates the key and hands it to
 * MakeCertificate, which fills in the serial number, validity, subject and extensions and then
 * signs the certificate with that same key. Both objects are PEM-encoded into memory buffers, read
 * out by Text, and written atomically with owner-only permissions, the key first. Every failure
 * goes through Fail and ends in an Error.
 */
#include "tls/certificate.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <vector>

#include "platform/files.h"
#include "platform/host_address.h"
#include "tls/context.h"

namespace corvane::tls {

namespace {

// Ten years of 365 days, leap days ignored: 315,360,000 seconds.
constexpr long kValidSeconds = 10L * 365 * 24 * 60 * 60;

// Wraps a library free function as a unique_ptr deleter, so keys, certificates and buffers are
// released even when Fail throws partway through.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertificatePtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

[[noreturn]] void Fail(const std::string& step) {
    throw Error("The server's own TLS certificate cannot be made: " + step);
}

// Copies the bytes the memory buffer holds; a buffer with nothing in it gives an empty string.
std::string Text(BIO* memory) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(memory, &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// "DNS:host,DNS:localhost,IP:127.0.0.1,..."
std::string AlternativeNames() {
    std::vector<std::string> names{"localhost"};
    const std::string host = platform::HostName();
    // The host name goes before "localhost", and is skipped when empty or already "localhost".
    // Example: host "ftp1" gives "DNS:ftp1,DNS:localhost".
    if (!host.empty() && host != "localhost") names.insert(names.begin(), host);
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "DNS:" : ",DNS:") + name;
    std::vector<std::string> addresses = platform::InterfaceAddressTexts();
    // Both loopback addresses are added unless the interface list already has them, so neither is
    // listed twice.
    for (const char* loopback : {"127.0.0.1", "::1"}) {
        bool seen = false;
        for (const std::string& address : addresses) seen = seen || address == loopback;
        if (!seen) addresses.emplace_back(loopback);
    }
    for (const std::string& address : addresses) text += ",IP:" + address;
    return text;
}

void AddExtension(X509* certificate, int id, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject here, because it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, id, value.c_str());
    if (extension == nullptr) Fail("extension " + value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

CertificatePtr MakeCertificate(EVP_PKEY* key) {
    CertificatePtr certificate(X509_new());
    if (!certificate) Fail("no memory");
    X509* x = certificate.get();
    X509_set_version(x, X509_VERSION_3);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f;  // a positive number
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(x));
    BN_free(number);
    // Backdated by a day, so a client whose clock runs up to a day behind still sees the
    // certificate as valid.
    X509_gmtime_adj(X509_getm_notBefore(x), -24 * 60 * 60);
    X509_gmtime_adj(X509_getm_notAfter(x), kValidSeconds);
    X509_set_pubkey(x, key);
    std::string host = platform::HostName();
    // An empty host name falls back to "localhost" as the common name.
    if (host.empty()) host = "localhost";
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Corvane FTP Server"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1,
                               0);
    // The issuer is the same name as the subject, which makes the certificate self-signed.
    X509_set_issuer_name(x, name);
    AddExtension(x, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(x, NID_key_usage, "critical,digitalSignature");
    AddExtension(x, NID_ext_key_usage, "serverAuth");
    AddExtension(x, NID_subject_alt_name, AlternativeNames());
    // Signed with the same key whose public half it carries.
    if (X509_sign(x, key, EVP_sha256()) == 0) Fail("signing");
    return certificate;
}

}  // namespace

CertificateFiles OwnCertificateFiles(const std::string& folder) {
    return {folder + "/tls-certificate.pem", folder + "/tls-key.pem", false};
}

CertificateFiles EnsureOwnCertificate(const std::string& folder) {
    CertificateFiles files = OwnCertificateFiles(folder);
    // Existing files are returned unchanged, with generated left false.
    if (platform::FileExists(files.certificate) && platform::FileExists(files.key)) return files;

    // An elliptic-curve key on the P-256 curve.
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) Fail("no key");
    CertificatePtr certificate = MakeCertificate(key.get());
    BioPtr keyText(BIO_new(BIO_s_mem()));
    BioPtr certificateText(BIO_new(BIO_s_mem()));
    if (!keyText || !certificateText ||
        PEM_write_bio_PrivateKey(keyText.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_X509(certificateText.get(), certificate.get()) != 1)
        Fail("PEM encoding");
    // The key first: a certificate without its key would be kept and fail
    // at every start.
    if (!platform::WriteFileAtomically(files.key, Text(keyText.get()), 0600))
        throw Error("The server's own TLS key cannot be written to " + files.key);
    if (!platform::WriteFileAtomically(files.certificate, Text(certificateText.get()), 0600))
        throw Error("The server's own TLS certificate cannot be written to " + files.certificate);
    // Set only after both files have been written.
    files.generated = true;
    return files;
}

}  // namespace corvane::tls
