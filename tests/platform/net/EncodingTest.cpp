#include "platform/net/FormEncoding.h"

#include <gtest/gtest.h>

using namespace net;

TEST(FormEncoding, PercentEncodingKeepsOnlyUnreservedCharacters)
{
    const std::pair<QString, const char*> cases[] = {
        {"abcXYZ019-._~", "abcXYZ019-._~"},
        {"a b+c&d=e/f:g?h#i", "a%20b%2Bc%26d%3De%2Ff%3Ag%3Fh%23i"},
        {QString::fromUtf8("é☃"), "%C3%A9%E2%98%83"},
        {"%41", "%2541"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(percentEncode(text), QByteArray(expected)) << text.toStdString();
}

TEST(FormEncoding, EncodedFormsReadBackToTheSameFields)
{
    const Parameters fields{{"caption", "Sunset & sea = 100% ☀"}, {"type", "photo"}, {"empty", ""}, {"type", "again"}};
    const QByteArray encoded = formEncode(fields);
    EXPECT_EQ(encoded.count('&'), 3);
    EXPECT_EQ(formDecode(encoded), fields);
    EXPECT_EQ(parameterValue(fields, "type"), QStringLiteral("again"));
    EXPECT_FALSE(parameterValue(fields, "missing"));
}

TEST(FormEncoding, DecodingReadsPlusAsSpaceAndRefusesMalformedInput)
{
    EXPECT_EQ(formDecode("a=1+2&b&c=%3D%26"), (Parameters{{"a", "1 2"}, {"b", ""}, {"c", "=&"}}));
    EXPECT_EQ(formDecode("&&a=1&"), (Parameters{{"a", "1"}}));
    EXPECT_FALSE(formDecode("a=%4"));
    EXPECT_FALSE(formDecode("a=%g0"));
    QByteArray many;
    for (int i = 0; i < 300; ++i)
        many += "x=1&";
    EXPECT_FALSE(formDecode(many, 256));
}

TEST(FormEncoding, ParametersAreAppendedToTheQuery)
{
    const Parameters token{{"access_token", "a/b&c=d"}};
    EXPECT_EQ(urlByAddingParameters(QUrl("https://graph.example.com/me"), token).toString(QUrl::FullyEncoded),
              QStringLiteral("https://graph.example.com/me?access_token=a%2Fb%26c%3Dd"));
    EXPECT_EQ(urlByAddingParameters(QUrl("https://graph.example.com/me?fields=name"), token).toString(QUrl::FullyEncoded),
              QStringLiteral("https://graph.example.com/me?fields=name&access_token=a%2Fb%26c%3Dd"));
    EXPECT_EQ(urlByAddingParameters(QUrl("https://graph.example.com/me"), {}), QUrl("https://graph.example.com/me"));
}
