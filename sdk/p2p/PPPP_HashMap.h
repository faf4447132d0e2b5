// Open-addressing hash map keyed by text (device ids), with a CRC-32 based index.
// The key pointer is stored, not copied: a key must live as long as its entry.
// No lock of its own: every user guards its map with its own lock.
#pragma once

#include <cstdint>

#define MAP_MISSING (-3)
#define MAP_FULL (-2)
#define MAP_OMEM (-1)
#define MAP_OK 0

typedef void* any_t;
typedef any_t map_t;

// Server entries of the P2P layer (the connection layer keeps its own table, APP_ConnMap).
typedef int (*PFany)(char* key, any_t value, any_t user);
map_t hashmap_new();
int hashmap_put(map_t in, char* key, any_t value);
int hashmap_get(map_t in, const char* key, any_t* value);
int hashmap_remove(map_t in, const char* key);
int hashmap_iterate(map_t in, PFany f, any_t user);
int hashmap_get_one(map_t in, int* position, any_t* value);
int hashmap_length(map_t in);
void hashmap_free_all_elems(map_t in);
void hashmap_free(map_t in);

// Exposed for tests: the table size and the home index of a key in a table of that size.
int hashmap_table_size(map_t in);
uint64_t hashmap_index_of(const char* key, uint64_t tableSize);
uint32_t hashmap_crc32(const char* key);
