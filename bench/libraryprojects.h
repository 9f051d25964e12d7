#pragma once
// Generated projects for the library benchmarks: many full archives that share no drop.

#include "model/archive.h"
#include "model/synth.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// Ten full archives; project p is archive p % 10 with p written into two reserved bytes of
// every record, so that no two projects share a drop.
struct LibraryBenchProjects {
    std::vector<std::unique_ptr<Archive>> bases;
    std::unique_ptr<Archive> current = std::make_unique<Archive>();
    LibraryBenchProjects() {
        for (int i = 0; i < 10; ++i) {
            bases.push_back(std::make_unique<Archive>());
            synthesizeArchive(*bases.back(), MaxRecords, uint64_t(i + 1));
        }
    }
    const Archive& project(int p) {
        std::memcpy(static_cast<void*>(current.get()), bases[size_t(p % 10)].get(),
                    sizeof(Archive));
        for (uint32_t i = 0; i < current->RecordCount; ++i) {
            current->Records[i].Reserved1[0] = uint8_t(p & 0xff);
            current->Records[i].Reserved1[1] = uint8_t(p >> 8);
        }
        return *current;
    }
};
