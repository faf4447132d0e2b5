#pragma once

// Replies an attacker could send, for tests of the clients that read them, and what such a
// reply costs the process that reads it.

#include <sys/resource.h>

#include <cstddef>
#include <string>

namespace testbed {

// {"status":"ok","result":{"<member>":[{},{},...]}} of `size` bytes at most: a list of a few
// million empty objects in a reply under the clients' size cap.
inline std::string listOfEmptyObjects(const std::string& member, std::size_t size) {
    const std::string head = R"({"status":"ok","result":{")" + member + R"(":[{})";
    const std::string tail = "]}}";
    std::string body;
    body.reserve(size);
    body += head;
    while (body.size() + 3 + tail.size() <= size) {
        body += ",{}";
    }
    return body + tail;
}

// The peak resident size of this process so far, in KiB.
inline long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace testbed
