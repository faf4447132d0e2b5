/*
 * Keeps values under text keys in two linked structures: a vector of slots that owns the order of
 * the walk, and an index from key text to slot number. Put writes a slot and then indexes it, get
 * and remove go through the index, and iterate and get_one go over the slots in order. The two
 * must change together, as length and the empty test trust the index while the walks trust the
 * used flag.
 */
#include "APP_ConnMap.h"

#include <cstdlib>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

struct Slot {
    char* key = nullptr;
    any_t value = nullptr;
    bool used = false;
};

struct ConnMap {
    // Never shrinks: a removal blanks its slot in place, so the slot numbers in the index stay
    // valid.
    std::vector<Slot> slots;
    // The views look into the callers' key memory, so a key's text must not change while its entry
    // exists.
    std::unordered_map<std::string_view, int> index;  // key text -> slot
};

ConnMap* asMap(map_t in) {
    return static_cast<ConnMap*>(in);
}

}  // namespace

map_t hashmapC_new() {
    return std::make_unique<ConnMap>().release();
}

int hashmapC_put(map_t in, char* key, any_t value) {
    ConnMap* m = asMap(in);
    if (m == nullptr || key == nullptr) {
        return MAP_MISSING;
    }
    // A key with the same text replaces key and value in the same slot; the old value is not
    // freed.
    if (auto found = m->index.find(key); found != m->index.end()) {
        Slot& slot = m->slots[found->second];
        slot.key = key;
        slot.value = value;
        // The stored view must point at the key the entry now holds.
        m->index.erase(found);
        // The slot number comes from the address, because found is already erased: the third slot
        // gives 2.
        m->index.emplace(std::string_view(key), static_cast<int>(&slot - m->slots.data()));
        return MAP_OK;
    }
    // The lowest free slot is reused: with slots 0 to 2 filled and 1 removed, the next new key
    // goes into 1.
    int free = -1;
    for (int i = 0; i < static_cast<int>(m->slots.size()); ++i) {
        if (!m->slots[i].used) {
            free = i;
            break;
        }
    }
    if (free < 0) {
        free = static_cast<int>(m->slots.size());
        m->slots.emplace_back();
    }
    m->slots[free] = Slot{key, value, true};
    m->index.emplace(std::string_view(key), free);
    return MAP_OK;
}

int hashmapC_get(map_t in, const char* key, any_t* value) {
    ConnMap* m = asMap(in);
    if (m == nullptr || key == nullptr) {
        return MAP_MISSING;
    }
    auto found = m->index.find(key);
    if (found == m->index.end()) {
        return MAP_MISSING;
    }
    if (value != nullptr) {
        *value = m->slots[found->second].value;
    }
    return MAP_OK;
}

int hashmapC_remove(map_t in, const char* key) {
    ConnMap* m = asMap(in);
    if (m == nullptr || key == nullptr) {
        return MAP_MISSING;
    }
    auto found = m->index.find(key);
    if (found == m->index.end()) {
        return MAP_MISSING;
    }
    m->slots[found->second] = Slot{};
    m->index.erase(found);
    return MAP_OK;
}

int hashmapC_iterate(map_t in, PFanyC f, any_t user) {
    ConnMap* m = asMap(in);
    if (m == nullptr || f == nullptr || m->index.empty()) {
        return MAP_MISSING;
    }
    // f must not put new entries, since growth of the vector would invalidate this loop.
    for (const Slot& slot : m->slots) {
        if (slot.used) {
            if (int rc = f(user, slot.value); rc != MAP_OK) {
                return rc;
            }
        }
    }
    return MAP_OK;
}

int hashmapC_get_one(map_t in, int* position, any_t* value) {
    ConnMap* m = asMap(in);
    if (m == nullptr || position == nullptr) {
        return MAP_MISSING;
    }
    // With slots 0 and 2 used, position 1 yields slot 2. The caller must add one to move on, or it
    // gets the same entry again.
    for (int i = *position < 0 ? 0 : *position; i < static_cast<int>(m->slots.size()); ++i) {
        if (m->slots[i].used) {
            *position = i;
            if (value != nullptr) {
                *value = m->slots[i].value;
            }
            return MAP_OK;
        }
    }
    return MAP_MISSING;
}

int hashmapC_length(map_t in) {
    ConnMap* m = asMap(in);
    return m == nullptr ? 0 : static_cast<int>(m->index.size());
}

void hashmapC_free_all_elems(map_t in) {
    ConnMap* m = asMap(in);
    if (m == nullptr) {
        return;
    }
    for (Slot& slot : m->slots) {
        if (slot.used) {
            // Nulling the value makes a second call harmless, as free ignores null.
            std::free(slot.value);
            slot.value = nullptr;
        }
    }
}

void hashmapC_free(map_t in) {
    // Destroys the table only; values and keys remain the caller's.
    std::unique_ptr<ConnMap> owned(asMap(in));
}
