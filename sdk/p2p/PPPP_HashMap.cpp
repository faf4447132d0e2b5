/*
 * Maps text keys to pointers in one flat table, looking for a key in at most eight neighbouring
 * slots from its home index on. Writing goes through put, which asks slotFor for a place and has
 * rehash enlarge the table when there is none; reading and removing share find. The home index
 * depends on the table size, so growing places the entries anew and old slot numbers lose their
 * meaning. Removal just clears a slot, which is why searches go on past free ones.
 */
#include "PPPP_HashMap.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kInitialSize = 256;
constexpr int kChainLength = 8;

// inUse is 1 for a live entry and 0 for a free slot, so zeroed memory from calloc is already an
// empty table.
struct Element {
    char* key;
    int32_t inUse;
    any_t data;
};

struct Map {
    int tableSize;
    int size;  // used entries
    Element* data;
};

uint32_t crcTable[256];
bool crcReady = [] {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        crcTable[i] = c;
    }
    return true;
}();

int homeIndex(const Map* m, const char* key) {
    return static_cast<int>(hashmap_index_of(key, static_cast<uint64_t>(m->tableSize)));
}

// A slot for key: the entry already holding it anywhere along its probes, else the first
// free one; -1 when neither exists (or the map is half full).
int slotFor(const Map* m, const char* key) {
    // This holds for a key already present too: with 128 of 256 slots used, even overwriting a
    // value makes put grow the table first.
    if (m->size >= m->tableSize / 2) {
        return -1;
    }
    int curr = homeIndex(m, key);
    int firstFree = -1;
    for (int i = 0; i < kChainLength; ++i) {
        const Element& e = m->data[curr];
        if (e.inUse == 1 && std::strcmp(e.key, key) == 0) {
            return curr;
        }
        // A free slot is only remembered, as the key may sit further on: if A at 10 was removed
        // and B, with the same home, is at 11, stopping at 10 would store B twice.
        if (e.inUse == 0 && firstFree < 0) {
            firstFree = curr;
        }
        // The probes wrap at the end: from home index 254 of 256 they visit 254, 255 and then 0 to
        // 5.
        curr = (curr + 1) % m->tableSize;
    }
    return firstFree;
}

// Fills the larger table completely before touching the map, so MAP_OMEM leaves the old one whole.
// If an entry finds its eight slots taken, the attempt is dropped and the size doubles again.
int rehash(Map* m) {
    int newSize = m->tableSize;
    for (;;) {
        newSize *= 2;
        if (newSize <= 0 || newSize > (1 << 28)) {
            return MAP_OMEM;
        }
        Element* table =
            static_cast<Element*>(std::calloc(static_cast<size_t>(newSize), sizeof(Element)));
        if (table == nullptr) {
            return MAP_OMEM;
        }
        Map grown{newSize, 0, table};
        bool ok = true;
        for (int i = 0; i < m->tableSize && ok; ++i) {
            if (m->data[i].inUse == 0) {
                continue;
            }
            int slot = slotFor(&grown, m->data[i].key);
            if (slot < 0) {
                ok = false;
                break;
            }
            grown.data[slot] = m->data[i];
            grown.size++;
        }
        if (!ok) {
            std::free(table);
            continue;
        }
        std::free(m->data);
        *m = grown;
        return MAP_OK;
    }
}

// For a key already present the new key pointer replaces the old one, so the latest caller's
// buffer must outlive the entry. The former value is not freed.
int put(Map* m, char* key, any_t value) {
    int slot = slotFor(m, key);
    while (slot < 0) {
        if (rehash(m) != MAP_OK) {
            return MAP_OMEM;
        }
        slot = slotFor(m, key);
    }
    Element& e = m->data[slot];
    if (e.inUse == 0) {
        m->size++;
    }
    e.key = key;
    e.inUse = 1;
    e.data = value;
    return MAP_OK;
}

int find(const Map* m, const char* key) {
    int curr = homeIndex(m, key);
    for (int i = 0; i < kChainLength; ++i) {
        const Element& e = m->data[curr];
        if (e.inUse == 1 && std::strcmp(e.key, key) == 0) {
            return curr;
        }
        curr = (curr + 1) % m->tableSize;
    }
    return -1;
}

Map* newMap() {
    Map* m = static_cast<Map*>(std::malloc(sizeof(Map)));
    if (m == nullptr) {
        return nullptr;
    }
    m->data = static_cast<Element*>(std::calloc(kInitialSize, sizeof(Element)));
    if (m->data == nullptr) {
        std::free(m);
        return nullptr;
    }
    m->tableSize = kInitialSize;
    m->size = 0;
    return m;
}

int get(map_t in, const char* key, any_t* value) {
    Map* m = static_cast<Map*>(in);
    int i = (m != nullptr && key != nullptr) ? find(m, key) : -1;
    if (i < 0) {
        if (value != nullptr) {
            *value = nullptr;
        }
        return MAP_MISSING;
    }
    if (value != nullptr) {
        *value = m->data[i].data;
    }
    return MAP_OK;
}

int removeKey(map_t in, const char* key) {
    Map* m = static_cast<Map*>(in);
    int i = (m != nullptr && key != nullptr) ? find(m, key) : -1;
    if (i < 0) {
        return MAP_MISSING;
    }
    m->data[i] = Element{nullptr, 0, nullptr};
    m->size--;
    return MAP_OK;
}

// Finds the first entry at or after *position and stores its slot there. The same entry comes back
// until it is removed or the caller moves *position on; a miss leaves *position unchanged.
int getOne(map_t in, int* position, any_t* value) {
    Map* m = static_cast<Map*>(in);
    if (m == nullptr || position == nullptr) {
        return MAP_MISSING;
    }
    for (int i = *position < 0 ? 0 : *position; i < m->tableSize; ++i) {
        if (m->data[i].inUse == 1) {
            *position = i;
            if (value != nullptr) {
                *value = m->data[i].data;
            }
            return MAP_OK;
        }
    }
    return MAP_MISSING;
}

// Values must come from malloc or calloc, as they go to free. The entries stay, so the length is
// unchanged and a later get gives MAP_OK with a null value.
void freeAll(map_t in) {
    Map* m = static_cast<Map*>(in);
    if (m == nullptr) {
        return;
    }
    for (int i = 0; i < m->tableSize; ++i) {
        if (m->data[i].inUse == 1) {
            std::free(m->data[i].data);
            m->data[i].data = nullptr;
        }
    }
}

void freeMap(map_t in) {
    Map* m = static_cast<Map*>(in);
    if (m != nullptr) {
        std::free(m->data);
        std::free(m);
    }
}

}  // namespace

// Starts from 0 and does no final inversion, so the results differ from the usual CRC-32 of the
// same text.
uint32_t hashmap_crc32(const char* key) {
    (void)crcReady;
    uint32_t crc = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p != 0; ++p) {
        crc = crcTable[(crc ^ *p) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

// The mixing keeps 64 bits; done in 32, it would send keys to other slots. tableSize must not be
// 0.
uint64_t hashmap_index_of(const char* key, uint64_t tableSize) {
    uint64_t k = hashmap_crc32(key);
    k += k << 12;
    k ^= k >> 22;
    k += k << 4;
    k ^= k >> 9;
    k += k << 10;
    k ^= k >> 2;
    k += k << 7;
    k ^= k >> 12;
    k = (k >> 3) * 2654435761ULL;
    return k % tableSize;
}

int hashmap_table_size(map_t in) {
    return static_cast<Map*>(in)->tableSize;
}

map_t hashmap_new() {
    return newMap();
}
int hashmap_put(map_t in, char* key, any_t value) {
    if (in == nullptr || key == nullptr) {
        return MAP_OMEM;
    }
    return put(static_cast<Map*>(in), key, value);
}
int hashmap_get(map_t in, const char* key, any_t* value) {
    return get(in, key, value);
}
int hashmap_remove(map_t in, const char* key) {
    return removeKey(in, key);
}
// Stops at the first result other than MAP_OK and returns it. f may remove the entry it is given,
// but a put inside f can grow the table and change which slots are still to be visited.
int hashmap_iterate(map_t in, PFany f, any_t user) {
    Map* m = static_cast<Map*>(in);
    if (m == nullptr || f == nullptr || m->size <= 0) {
        return MAP_MISSING;
    }
    for (int i = 0; i < m->tableSize; ++i) {
        if (m->data[i].inUse == 1) {
            int rc = f(m->data[i].key, m->data[i].data, user);
            if (rc != MAP_OK) {
                return rc;
            }
        }
    }
    return MAP_OK;
}
int hashmap_get_one(map_t in, int* position, any_t* value) {
    return getOne(in, position, value);
}
int hashmap_length(map_t in) {
    return in != nullptr ? static_cast<Map*>(in)->size : 0;
}
void hashmap_free_all_elems(map_t in) {
    freeAll(in);
}
void hashmap_free(map_t in) {
    freeMap(in);
}
