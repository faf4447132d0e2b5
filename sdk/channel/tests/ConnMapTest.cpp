// The connection layer's table of records: lookup by id, iteration, and a walk by position
// that neither skips nor repeats an entry when another entry leaves meanwhile (the receive
// threads walk the table while removeSN takes records out).
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "APP_ConnMap.h"

namespace {

TEST(ConnMap, PutGetRemoveAndIterate) {
    map_t m = hashmapC_new();
    EXPECT_EQ(hashmapC_iterate(
                  m, [](any_t, any_t) { return 0; }, nullptr),
              MAP_MISSING);
    char k1[] = "DEV-000001-AAAAA", k2[] = "DEV-000002-BBBBB";
    ASSERT_EQ(hashmapC_put(m, k1, std::malloc(4)), MAP_OK);
    ASSERT_EQ(hashmapC_put(m, k2, std::malloc(4)), MAP_OK);
    EXPECT_EQ(hashmapC_length(m), 2);
    any_t v = nullptr;
    // Looked up by the text, not by the pointer the entry was stored with.
    EXPECT_EQ(hashmapC_get(m, std::string(k2).c_str(), &v), MAP_OK);
    EXPECT_EQ(hashmapC_get(m, "DEV-000003-CCCCC", &v), MAP_MISSING);
    int count = 0;
    EXPECT_EQ(
        hashmapC_iterate(
            m, [](any_t user, any_t) { return ++*static_cast<int*>(user) == 1 ? 0 : 7; }, &count),
        7);
    EXPECT_EQ(count, 2);
    hashmapC_free_all_elems(m);  // frees the two values (LeakSanitizer would tell)
    EXPECT_EQ(hashmapC_remove(m, k1), MAP_OK);
    EXPECT_EQ(hashmapC_remove(m, k1), MAP_MISSING);
    EXPECT_EQ(hashmapC_length(m), 1);
    hashmapC_free(m);
}

TEST(ConnMap, AWalkByPositionSeesEveryRemainingEntryOnceWhileOthersLeave) {
    map_t m = hashmapC_new();
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i) {
        keys.push_back("DEV-" + std::to_string(100000 + i) + "-WALKS");
    }
    for (auto& key : keys) {
        ASSERT_EQ(hashmapC_put(m, key.data(), key.data()), MAP_OK);
    }
    // Walk the table; after each visited entry, the entry visited before it leaves.
    std::multiset<std::string> seen;
    std::string previous;
    int pos = 0;
    any_t v = nullptr;
    while (hashmapC_get_one(m, &pos, &v) == MAP_OK) {
        seen.insert(static_cast<char*>(v));
        if (!previous.empty()) {
            ASSERT_EQ(hashmapC_remove(m, previous.c_str()), MAP_OK);
        }
        previous = static_cast<char*>(v);
        ++pos;
    }
    EXPECT_EQ(seen.size(), keys.size());
    for (const auto& key : keys) {
        EXPECT_EQ(seen.count(key), 1u) << key;
    }
    // A freed slot is taken by the next entry; the walk finds it there.
    std::string late = "DEV-999999-LATER";
    ASSERT_EQ(hashmapC_put(m, late.data(), late.data()), MAP_OK);
    pos = 0;
    ASSERT_EQ(hashmapC_get_one(m, &pos, &v), MAP_OK);
    EXPECT_EQ(static_cast<char*>(v), late);
    hashmapC_free(m);
}

}  // namespace
