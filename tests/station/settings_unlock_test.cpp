// The unlock passwords' digest file: provisioning, verifying, and the file's
// bad forms, which never unlock.
#include "station/settings_unlock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using station::ProvisionResult;
using station::UnlockKey;

// The temporary stream closes at the end of the statement, so the text is on disk before the
// caller's next read. Opening truncates the old file, and binary mode keeps newlines and zero
// bytes as given.
void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// A file that can't be opened reads as an empty string, so callers first assert that provisioning
// succeeded.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class SettingsUnlockTest : public ::testing::Test {
  protected:
    ProvisionResult Provision(UnlockKey key, const std::string& password) {
        return station::ProvisionUnlockPassword(file(), key, password,
                                                station::InteractiveUnlockCost());
    }
    bool Verify(UnlockKey key, const std::string& typed) {
        return station::VerifyUnlockPassword(file(), key, typed);
    }
    // Only the path is built here; the file doesn't exist until a test provisions or writes it.
    fs::path file() const { return folder_.path() / std::string(station::kUnlockFileName); }

  private:
    // GoogleTest builds a new fixture for each test, so no digest carries over from one test to
    // another.
    support::TemporaryFolder folder_{"qz-unlock-"};
};

TEST_F(SettingsUnlockTest, ProvisionedPasswordsVerifyExactlyAndApartFromEachOther) {
    ASSERT_EQ(Provision(UnlockKey::Rd, "Open Sesame"), ProvisionResult::Done);
    ASSERT_EQ(Provision(UnlockKey::Customer, "Tulip-7"), ProvisionResult::Done);
    EXPECT_TRUE(Verify(UnlockKey::Rd, "Open Sesame"));
    EXPECT_TRUE(Verify(UnlockKey::Customer, "Tulip-7"));
    // Near misses of the stored password: changed case, one character short, a space at either
    // end, then the other key's valid password and an empty one.
    const char* refused[] = {
        "open sesame", "OPEN SESAME", "Open Sesam", "Open Sesame ", " Open Sesame", "Tulip-7", ""};
    for (const char* typed : refused) {
        EXPECT_FALSE(Verify(UnlockKey::Rd, typed)) << '"' << typed << '"';
    }
    EXPECT_FALSE(Verify(UnlockKey::Customer, "Open Sesame"));
}

TEST_F(SettingsUnlockTest, TheFileHoldsDigestsNotThePasswords) {
    ASSERT_EQ(Provision(UnlockKey::Rd, "Open Sesame"), ProvisionResult::Done);
    const std::string text = ReadText(file());
    EXPECT_EQ(text.find("Open Sesame"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // file begins with the rd line.
    EXPECT_EQ(text.rfind("rd $argon2id$", 0), 0U) << text;
    // A fresh salt: the same password twice gives two different digests.
    ASSERT_EQ(Provision(UnlockKey::Rd, "Open Sesame"), ProvisionResult::Done);
    EXPECT_NE(ReadText(file()), text);
}

TEST_F(SettingsUnlockTest, ReprovisioningReplacesOneKeyAndKeepsTheOther) {
    ASSERT_EQ(Provision(UnlockKey::Rd, "first"), ProvisionResult::Done);
    ASSERT_EQ(Provision(UnlockKey::Customer, "customer"), ProvisionResult::Done);
    ASSERT_EQ(Provision(UnlockKey::Rd, "second"), ProvisionResult::Done);
    EXPECT_FALSE(Verify(UnlockKey::Rd, "first"));
    EXPECT_TRUE(Verify(UnlockKey::Rd, "second"));
    EXPECT_TRUE(Verify(UnlockKey::Customer, "customer"));
}

TEST_F(SettingsUnlockTest, EmptyAndOverlongPasswordsAreNeitherStoredNorAccepted) {
    EXPECT_EQ(Provision(UnlockKey::Rd, ""), ProvisionResult::EmptyPassword);
    const std::string huge(5000, 'x');
    EXPECT_EQ(Provision(UnlockKey::Rd, huge), ProvisionResult::TooLong);
    // Must run before the valid password below creates the file; it shows that both refusals left
    // nothing on disk.
    EXPECT_FALSE(fs::exists(file()));
    ASSERT_EQ(Provision(UnlockKey::Rd, "secret"), ProvisionResult::Done);
    EXPECT_FALSE(Verify(UnlockKey::Rd, huge));
    // The valid password followed by 5000 more characters: a check that cut long input down to its
    // first six would wrongly accept it.
    EXPECT_FALSE(Verify(UnlockKey::Rd, "secret" + std::string(5000, 'x')));
}

TEST_F(SettingsUnlockTest, NoDigestFileUnlocksNothing) {
    EXPECT_FALSE(Verify(UnlockKey::Rd, "anything"));
    // Reading the digest directly shows that there is none, which a failed verification alone
    // can't tell from a wrong password.
    EXPECT_FALSE(station::ReadUnlockDigest(file(), UnlockKey::Rd));
}

TEST_F(SettingsUnlockTest, BadFilesNeverUnlock) {
    ASSERT_EQ(Provision(UnlockKey::Rd, "secret"), ProvisionResult::Done);
    const std::string good = ReadText(file());
    const std::string digestLine = good.substr(0, good.find('\n'));
    // Most cases are cut from a real digest of "secret", so the right password is tried against
    // each damaged form. Replacing the two letters of "rd" with "customer" leaves a whole digest
    // that the Rd key must not use. The last case passes its length, 13 characters plus 3 zero
    // bytes, because a plain literal would end at the first zero.
    const std::string cases[] = {
        "",
        digestLine.substr(0, digestLine.size() / 2) + "\n",  // cut short
        digestLine.substr(0, 20),
        "rd secret\n",  // a plain password is no digest
        "rd\n",
        "customer" + digestLine.substr(2),  // the digest under the other key
        std::string(10000, 'r'),            // larger than any digest file
        std::string("rd $argon2id$\0\0\0", 16),
    };
    for (const std::string& text : cases) {
        WriteText(file(), text);
        EXPECT_FALSE(Verify(UnlockKey::Rd, "secret")) << text.substr(0, 60);
    }
}

TEST_F(SettingsUnlockTest, AFolderInPlaceOfTheFileUnlocksNothingAndIsNotOverwritten) {
    // A folder under the file's name can be neither read as a digest nor replaced, so provisioning
    // has to report the failure.
    fs::create_directory(file());
    EXPECT_FALSE(Verify(UnlockKey::Rd, "secret"));
    EXPECT_EQ(Provision(UnlockKey::Rd, "secret"), ProvisionResult::WriteFailed);
    EXPECT_TRUE(fs::is_directory(file()));
}

TEST(UnlockKeyTest, NamesRoundTripAndUnknownNamesAreRefused) {
    for (UnlockKey key : {UnlockKey::Rd, UnlockKey::Customer}) {
        EXPECT_EQ(station::UnlockKeyNamed(station::UnlockKeyName(key)), key);
    }
    EXPECT_FALSE(station::UnlockKeyNamed("RD"));
    EXPECT_FALSE(station::UnlockKeyNamed(""));
}

}  // namespace
