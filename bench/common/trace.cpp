/*
 * Reads the probe's trace file back into records, one whitespace-separated line each.
 */
#include "bench/common/trace.h"

#include <fstream>
#include <sstream>

namespace bench_trace {

std::vector<Record> read_trace(const std::string& path) {
    std::vector<Record> records;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Record r;
        fields >> r.event >> r.ns;
        for (auto& c : r.counters) fields >> c;
        fields >> r.arg1 >> r.arg2;
        // A line is kept only if every field parsed; a short or non-numeric line puts the stream
        // in its fail state.
        if (fields) records.push_back(std::move(r));
    }
    return records;
}

}  // namespace bench_trace
