// The connection layer's table of connection records, keyed by device id. The key pointer is
// stored, not copied: a key must live as long as its entry (the record's own id field).
// No lock of its own: the layer guards it with its map lock.
//
// Positions are slots: an entry keeps its slot until it is removed, and a removal frees only
// its own slot, so a receive thread walking the table with get_one never skips or repeats an
// entry because another one left meanwhile.
#pragma once

#define MAP_MISSING (-3)
#define MAP_FULL (-2)
#define MAP_OMEM (-1)
#define MAP_OK 0

typedef void* any_t;
typedef any_t map_t;

typedef int (*PFanyC)(any_t user, any_t value);
map_t hashmapC_new();
int hashmapC_put(map_t in, char* key, any_t value);
int hashmapC_get(map_t in, const char* key, any_t* value);
int hashmapC_remove(map_t in, const char* key);
// Calls f(user, value) for each entry until f returns other than MAP_OK; MAP_MISSING when empty.
int hashmapC_iterate(map_t in, PFanyC f, any_t user);
// The first entry at slot *position or after; *position becomes its slot.
int hashmapC_get_one(map_t in, int* position, any_t* value);
int hashmapC_length(map_t in);
// Frees (std::free) every entry's value; the entries stay.
void hashmapC_free_all_elems(map_t in);
void hashmapC_free(map_t in);
