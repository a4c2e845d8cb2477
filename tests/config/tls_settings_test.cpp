// The TLS settings: their ini file read back as written, defaults for what
// is missing or wrong, and the command line's overrides over the file.

#include "config/tls_settings.h"

#include <gtest/gtest.h>

#include "support/scratch_folder.h"

namespace corvane::config {
namespace {

TEST(TlsSettings, FileRoundTripDefaultsAndOverrides) {
    const TlsSettings defaults;
    EXPECT_EQ(ParseTlsSettings(""), defaults);
    EXPECT_EQ(defaults.policy, TlsPolicy::kAllowed);
    // A policy value it does not know falls back to the default, a port of 99999 reads as 0, and
    // "2" for the flag reads as true.
    const TlsSettings odd =
        ParseTlsSettings("[tls]\nPolicy=sometimes\nImplicitPort=99999\nRequireDataResumption=2\nKey=/k.pem\n");
    EXPECT_EQ(odd.policy, defaults.policy);
    EXPECT_EQ(odd.implicitPort, 0);
    EXPECT_TRUE(odd.requireDataResumption);
    EXPECT_EQ(odd.keyFile, "/k.pem");

    TlsSettings chosen;
    chosen.policy = TlsPolicy::kRequiredForNamed;
    chosen.certificateFile = "/etc/ftp/chain.pem";
    chosen.keyFile = "/etc/ftp/key.pem";
    chosen.implicitPort = 990;
    chosen.requireDataResumption = false;
    // Settings written out as text by TlsSettingsText parse back equal to what was written.
    EXPECT_EQ(ParseTlsSettings(TlsSettingsText(chosen)), chosen);

    testing::ScratchFolder folder;
    ASSERT_TRUE(SaveTlsSettings(chosen, folder.File("tls.ini")));
    LoadTlsSettings(folder.File("tls.ini"));
    TlsOverrides overrides;
    // An override replaces only what the current settings report; StoredTlsSettings still gives
    // the file's values.
    overrides.policy = TlsPolicy::kOff;
    SetTlsOverrides(overrides);
    EXPECT_EQ(CurrentTlsSettings().policy, TlsPolicy::kOff);
    EXPECT_EQ(StoredTlsSettings(), chosen);
    // Empty overrides let the loaded file's values show through again.
    SetTlsOverrides({});
    EXPECT_EQ(CurrentTlsSettings(), chosen);
    // Loading a file that does not exist leaves the defaults current, not the earlier file's
    // values.
    LoadTlsSettings(folder.File("missing.ini"));
    EXPECT_EQ(CurrentTlsSettings(), defaults);
}

}  // namespace
}  // namespace corvane::config
