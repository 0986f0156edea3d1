// The order of a key's values: the efficient sort against the exchange rule
// applied literally (exchange the first out-of-place neighbours, start again).
#include <gtest/gtest.h>

#include <random>

#include "registry/Registry.h"

namespace {

bool IsDefault(const CString& name)
{
    return name.CompareNoCase("(Default)") == 0;
}

void SortByExchangeRule(CRegValueList& values)
{
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (size_t i = 0; i + 1 < values.size(); ++i) {
            if (!IsDefault(values[i].name) && values[i].name.CompareNoCase(values[i + 1].name) > 0) {
                std::swap(values[i], values[i + 1]);
                exchanged = true;
                break;   // from the front again
            }
        }
    }
}

std::string Describe(const CRegValueList& values)
{
    std::string text;
    for (const CRegValue& v : values)
        text += std::string(v.name) + "#" + std::string(v.text) + " ";
    return text;
}

}  // namespace

TEST(RegistryValueOrder, MatchesExchangeRuleOnRandomLists)
{
    // Names around "(Default)": some sort before it ("!", "&", "'", " "), case variants,
    // equal names in other case, umlauts, digits and the default name itself in two cases.
    const char* const pool[] = {
        "(Default)", "(default)", "(DEFAULT)", "!x", "&amp", "'q", " lead", "#1", "(A", "(Z", "(d", ")", "*",
        "a", "A", "ab", "Ab", "b", "B", "z", "Z", "zz", "0", "9", "10", "_u", "~t", "\xE4rger", "\xC4rger",
        "\xF6l", "\xFC", "mm", "Mm", "m-m", "mm'", "[x", "{y", "x y", "x", "X",
    };
    const size_t poolSize = sizeof(pool) / sizeof(pool[0]);
    std::mt19937 random(20111207);
    for (int round = 0; round < 3000; ++round) {
        const size_t length = random() % 24;
        const int defaultWeight = static_cast<int>(random() % 3);   // how often a default name shows up
        CRegValueList values;
        for (size_t i = 0; i < length; ++i) {
            CRegValue v;
            const size_t pick = (defaultWeight > 0 && random() % 8 < static_cast<unsigned>(defaultWeight))
                                    ? random() % 3
                                    : random() % poolSize;
            v.name = pool[pick];
            v.text = std::to_string(i).c_str();   // identifies the entry, so that stability shows
            v.type = REG_SZ;
            values.push_back(v);
        }
        CRegValueList expected = values;
        SortByExchangeRule(expected);
        CRegValueList actual = values;
        CRegistry::SortValues(actual);
        ASSERT_EQ(Describe(expected), Describe(actual)) << "input: " << Describe(values);
    }
}

TEST(RegistryValueOrder, ExamplesOfTheRule)
{
    ASSERT_LT(CString("!a").CompareNoCase("(Default)"), 0);
    const struct {
        std::vector<const char*> in;
        std::vector<const char*> out;
    } cases[] = {
        {{"b", "a", "(Default)"}, {"(Default)", "a", "b"}},
        {{"(Default)", "b", "a"}, {"(Default)", "a", "b"}},
        // "!a" sorts before "(Default)": in front of it, it stays there.
        {{"!a", "b", "(Default)"}, {"!a", "(Default)", "b"}},
        // The default entry never gives way to what follows it, whatever sorts lower.
        {{"b", "(Default)", "!a"}, {"(Default)", "!a", "b"}},
        {{"(Default)", "!a"}, {"(Default)", "!a"}},
        {{"c", "(Default)", "b", "(default)", "a"}, {"(Default)", "(default)", "a", "b", "c"}},
        {{"B", "a", "A"}, {"a", "A", "B"}},
    };
    for (const auto& c : cases) {
        CRegValueList values;
        for (const char* name : c.in)
            values.push_back(CRegValue{name, "", REG_SZ});
        CRegistry::SortValues(values);
        std::vector<std::string> names;
        for (const CRegValue& v : values)
            names.push_back(v.name.str());
        std::vector<std::string> expected(c.out.begin(), c.out.end());
        EXPECT_EQ(expected, names);
    }
}

TEST(RegistryValueOrder, SortsLargeReversedList)
{
    // Thousands of values in reverse order: the literal rule would need billions of steps.
    CRegValueList values;
    for (int i = 5000; i > 0; --i) {
        char name[16];
        snprintf(name, sizeof(name), "v%05d", i);
        values.push_back(CRegValue{name, "", REG_SZ});
    }
    values.push_back(CRegValue{"(Default)", "", REG_SZ});
    CRegistry::SortValues(values);
    ASSERT_EQ(5001u, values.size());
    EXPECT_EQ("(Default)", values[0].name);
    EXPECT_EQ("v00001", values[1].name);
    EXPECT_EQ("v05000", values[5000].name);
}
