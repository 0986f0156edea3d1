// A short run of the snapshot fuzzer, and checks that its own checks notice what
// they are meant to notice.
#include <gtest/gtest.h>

#include "SnapshotFuzzer.h"
#include "common/TestSupport.h"

using testsupport::CTempDir;

namespace {

std::vector<std::string> Corpus()
{
    return fuzz::LoadSeeds(testsupport::UnixToWinePath(FUZZ_CORPUS_DIR));
}

}  // namespace

TEST(SnapshotFuzzer, CorpusHoldsExportedFiles)
{
    const std::vector<std::string> seeds = Corpus();
    ASSERT_GE(seeds.size(), 4u);
    for (const std::string& seed : seeds)
        EXPECT_EQ(0u, seed.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n <k name=\"HKEY_CURRENT_USER\">\r\n", 0));
}

TEST(SnapshotFuzzer, SeedsImportCleanly)
{
    CTempDir dir;
    for (const std::string& seed : Corpus()) {
        SCOPED_TRACE(seed.substr(0, 200));
        const fuzz::CaseResult result = fuzz::RunCase(seed, dir.Sub("seed.xml"), true);
        EXPECT_TRUE(result.failures.empty()) << result.failures.front();
        EXPECT_FALSE(result.parseError);
        const bool outside = seed.find("<k name=\"OrbanaTests\">") == std::string::npos;
        // The launcher's own path lies outside the scratch key: refused with the message.
        EXPECT_EQ(!outside, result.importResult);
        EXPECT_EQ(outside ? 1u : 0u, result.messages.size());
    }
}

TEST(SnapshotFuzzer, GuardSeesWritesOutsideTheScratchKey)
{
    fuzz::CRegistryGuard guard({"Software\\OrbanaTests\\*"});
    guard.Take();
    EXPECT_TRUE(guard.Compare().empty());

    auto mentionsProbe = [&guard]() {
        for (const std::string& difference : guard.Compare()) {
            if (difference.find("Software\\FuzzGuardProbe|") != std::string::npos)
                return true;
        }
        return false;
    };
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, "Software\\FuzzGuardProbe", &key));
    EXPECT_TRUE(mentionsProbe());   // a new key
    const DWORD one = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
    RegCloseKey(key);
    guard.Take();
    const DWORD two = 2;
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueA(HKEY_CURRENT_USER, "Software\\FuzzGuardProbe", "v", REG_DWORD, &two, 4));
    EXPECT_TRUE(mentionsProbe());   // the same key, written again
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\FuzzGuardProbe");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\FuzzGuardProbe");

    // Keys of other test programs beside the scratch key are not its business.
    guard.Take();
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, "Software\\OrbanaTests\\GuardProbe\\x", &key));
    RegCloseKey(key);
    EXPECT_TRUE(guard.Compare().empty());
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\OrbanaTests\\GuardProbe");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrbanaTests\\GuardProbe");
}

TEST(SnapshotFuzzer, MutatorIsRepeatableAndVaried)
{
    fuzz::CMutator a(Corpus(), 7, 1 << 20), b(Corpus(), 7, 1 << 20);
    std::vector<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string x = a.Next();
        ASSERT_EQ(x, b.Next());
        if (std::find(seen.begin(), seen.end(), x) == seen.end())
            seen.push_back(x);
    }
    EXPECT_GT(seen.size(), 190u);
}

TEST(SnapshotFuzzer, ShortRunFindsNoFault)
{
    CTempDir dir;
    fuzz::CampaignOptions options;
    options.seeds = Corpus();
    options.cases = 600;
    options.randomSeed = 20261216;
    options.importEvery = 10;
    options.guardEvery = 20;
    options.workDir = dir.Path();
    options.maxLength = 256 * 1024;
    fuzz::CampaignStats stats;
    fuzz::RunCampaign(options, stats);
    EXPECT_EQ(600u, stats.cases);
    EXPECT_EQ(60u, stats.imports);
    EXPECT_GT(stats.parseErrors, 0u);
    EXPECT_GT(stats.guardChecks, 2u);
    for (const std::string& failure : stats.failures)
        ADD_FAILURE() << failure;
}
