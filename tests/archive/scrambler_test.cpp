#include "archive/PasswordScrambler.h"

#include <gtest/gtest.h>

namespace {

struct Vector {
    QByteArray password;
    QByteArray scrambledHex;
    const char *why;
};

} // namespace

TEST(PasswordScrambler, KnownVectors)
{
    // Worked out apart from this code, straight from the four passes; "A" also by hand:
    // a = 65,88; pass 1: (65*159 mod 256) ^ 65 ^ 88 = 70; pass 2: (70*13 mod 256) ^ 70 ^ 65 = 0x89.
    const std::vector<Vector> vectors = {
        {"", "58", "empty: no pass runs, the appended X alone"},
        {"A", "8946", "one character: passes 1 and 2 only"},
        {"AB", "6cdc55", "two characters: passes 3 and 4 run once"},
        {"~", "0e64", "the initial-password placeholder"},
        {"SECRET", "f6bffb1a9c9894", "a typical password"},
        {"PASSWORD01", "ac5078ada08bfb61f8a6e4", "ten characters, the longest the boxes take"},
        {"\xe9t\xe9", "1fc0ce8a", "bytes above 127"},
        {"ABA", "95060096", "the result holds a zero byte"},
        {"ABU", "e19a2c6a", "the result holds a comma"},
    };
    for (const Vector &v : vectors) {
        SCOPED_TRACE(v.why);
        const QByteArray scrambled = fnEncryptPwd(v.password);
        EXPECT_EQ(scrambled.toHex(), v.scrambledHex);
        EXPECT_EQ(scrambled.size(), v.password.size() + 1);
    }
}

TEST(PasswordScrambler, LeavesItsArgumentAloneAndRepeatsItself)
{
    const QByteArray password = "SECRET";
    const QByteArray first = fnEncryptPwd(password);
    EXPECT_EQ(password, "SECRET") << "the caller's text gains no X";
    EXPECT_EQ(fnEncryptPwd(password), first);
    // Scrambling an X-extended text is a different text, not a repeat.
    EXPECT_NE(fnEncryptPwd(password + 'X'), first);
    EXPECT_TRUE(fnEncryptPwd("ABA").contains('\0'));
    EXPECT_TRUE(fnEncryptPwd("ABU").contains(','));
}
