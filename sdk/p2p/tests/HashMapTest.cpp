/*
 * Exercises a map from C strings to untyped pointers: the results of its calls, the checksum
 * behind its index, the growth of its table and the search past a removed entry. Cases that need a
 * map build and free their own, so no entries pass between them. Values are compared by address,
 * and the key strings outlive the map that uses them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PPPP_HashMap.h"

namespace {

TEST(HashMap, PutGetRemoveAndMissingKeys) {
    map_t m = hashmap_new();
    char k1[] = "DEV-000001-AAAAA", k2[] = "DEV-000002-BBBBB";
    int v1 = 1, v2 = 2, v3 = 3;
    EXPECT_EQ(hashmap_put(m, k1, &v1), MAP_OK);
    EXPECT_EQ(hashmap_put(m, k2, &v2), MAP_OK);
    // Preset to a valid pointer, so the null expected below proves that a failed get clears the
    // output.
    any_t out = &v3;
    EXPECT_EQ(hashmap_get(m, "absent", &out), MAP_MISSING);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(hashmap_remove(m, "absent"), MAP_MISSING);
    EXPECT_EQ(hashmap_put(m, k1, &v3), MAP_OK);  // replaces
    EXPECT_EQ(hashmap_length(m), 2);
    ASSERT_EQ(hashmap_get(m, k1, &out), MAP_OK);
    EXPECT_EQ(out, &v3);
    EXPECT_EQ(hashmap_remove(m, k1), MAP_OK);
    EXPECT_EQ(hashmap_get(m, k1, &out), MAP_MISSING);
    EXPECT_EQ(hashmap_length(m), 1);
    hashmap_free(m);
}

TEST(HashMap, IndexUsesCrc32WithZeroStart) {
    // CRC-32 (reflected 0xEDB88320) of "123456789" with initial value 0 and no final
    // inversion is the standard check value's raw register: 0x2DFD2D88.
    EXPECT_EQ(hashmap_crc32("123456789"), 0x2DFD2D88u);
    EXPECT_EQ(hashmap_crc32(""), 0u);
}

TEST(HashMap, The129thKeyDoublesTheTableAndKeepsEveryKey) {
    map_t m = hashmap_new();
    // All keys are built before the first put: growing the vector moves its strings, and the
    // characters of a short string move with it, which would invalidate a key pointer taken
    // earlier.
    std::vector<std::string> keys;
    for (int i = 0; i < 300; ++i) {
        keys.push_back("DID-" + std::to_string(i));
    }
    std::vector<int> values(300);
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(hashmap_put(m, keys[i].data(), &values[i]), MAP_OK);
    }
    // 128 keys fill half of the 256 slots and leave the size alone; the next put passes that half.
    EXPECT_EQ(hashmap_table_size(m), 256);
    ASSERT_EQ(hashmap_put(m, keys[128].data(), &values[128]), MAP_OK);
    EXPECT_GE(hashmap_table_size(m), 512);
    for (int i = 129; i < 300; ++i) {
        ASSERT_EQ(hashmap_put(m, keys[i].data(), &values[i]), MAP_OK);
    }
    for (int i = 0; i < 300; ++i) {
        any_t out = nullptr;
        ASSERT_EQ(hashmap_get(m, keys[i].c_str(), &out), MAP_OK) << keys[i];
        EXPECT_EQ(out, &values[i]);
    }
    EXPECT_EQ(hashmap_length(m), 300);
    hashmap_free(m);
}

TEST(HashMap, PutFindsTheKeyBeyondAHoleInsteadOfDuplicatingIt) {
    // Two keys on the same home index: removing the first leaves a hole before the second.
    map_t m = hashmap_new();
    std::vector<std::string> keys;
    uint64_t home = hashmap_index_of("K0", 256);
    // Starts at 1 so that K0 cannot match itself. About one name in 256 shares a given index, so
    // the limit of 100000 tries is ample.
    for (int i = 1; keys.size() < 1 && i < 100000; ++i) {
        std::string k = "K" + std::to_string(i);
        if (hashmap_index_of(k.c_str(), 256) == home) {
            keys.push_back(k);
        }
    }
    ASSERT_EQ(keys.size(), 1u);
    char first[] = "K0";
    int a = 1, b = 2, c = 3;
    ASSERT_EQ(hashmap_put(m, first, &a), MAP_OK);
    ASSERT_EQ(hashmap_put(m, keys[0].data(), &b), MAP_OK);
    ASSERT_EQ(hashmap_remove(m, first), MAP_OK);
    // A put that stopped at the hole would store the key a second time: the length would be 2, and
    // after one remove the older entry would still be found.
    ASSERT_EQ(hashmap_put(m, keys[0].data(), &c), MAP_OK);
    EXPECT_EQ(hashmap_length(m), 1);
    ASSERT_EQ(hashmap_remove(m, keys[0].c_str()), MAP_OK);
    any_t out = nullptr;
    EXPECT_EQ(hashmap_get(m, keys[0].c_str(), &out), MAP_MISSING);
    hashmap_free(m);
}

}  // namespace
