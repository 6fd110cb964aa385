// The common text format of grid benchmark maps ("type", "height", "width",
// "map", then one line of cells per row): '.', 'G' and 'S' passable (cost 1),
// '@', 'O', 'T' and 'W' blocked (cost 0). Reads maps a user supplies and
// writes the generated ones, so both go through the same reader.
#pragma once

#include <sstream>
#include <string>

#include "tests/pathfind/grid_cases.h"

// Fills *out, or says in *error what is wrong with the text.
inline bool read_grid_map(const std::string& text, CostGrid* out, std::string* error) {
    std::istringstream in(text);
    std::string key, type;
    long height = -1, width = -1;
    auto fail = [&](const std::string& why) {
        *error = why;
        return false;
    };
    if (!(in >> key >> type) || key != "type") return fail("no type line");
    for (int i = 0; i < 2; ++i) {
        long v;
        if (!(in >> key >> v)) return fail("no size lines");
        if (key == "height") height = v;
        else if (key == "width") width = v;
        else return fail("unknown key " + key);
    }
    if (height < 1 || width < 1 || height > 100000 || width > 100000 || height * width > (1L << 28))
        return fail("bad size");
    if (!(in >> key) || key != "map") return fail("no map line");
    std::string line;
    std::getline(in, line);  // the rest of the "map" line
    CostGrid g{int32_t(width), int32_t(height), std::vector<double>(size_t(width * height))};
    for (int32_t y = 0; y < g.h; ++y) {
        if (!std::getline(in, line)) return fail("missing row " + std::to_string(y));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (long(line.size()) != width) return fail("row " + std::to_string(y) + " has the wrong width");
        for (int32_t x = 0; x < g.w; ++x) {
            switch (line[size_t(x)]) {
                case '.': case 'G': case 'S': g.at(x, y) = 1.0; break;
                case '@': case 'O': case 'T': case 'W': g.at(x, y) = 0.0; break;
                default: return fail("unknown cell '" + std::string(1, line[size_t(x)]) + "'");
            }
        }
    }
    *out = std::move(g);
    return true;
}

// Passable cells as '.', blocked ones as '@'.
inline std::string write_grid_map(const CostGrid& g) {
    std::string s = "type octile\nheight " + std::to_string(g.h) + "\nwidth " + std::to_string(g.w) + "\nmap\n";
    for (int32_t y = 0; y < g.h; ++y) {
        for (int32_t x = 0; x < g.w; ++x) s += g.at(x, y) > 0.0 ? '.' : '@';
        s += '\n';
    }
    return s;
}

// Steps of the shortest 4-connected path over passable cells, -1 when none.
inline int64_t bfs_steps(const CostGrid& g, int32_t sx, int32_t sy, int32_t gx, int32_t gy) {
    std::vector<int64_t> dist(g.costs.size(), -1);
    std::vector<size_t> queue{size_t(sy) * g.w + sx};
    dist[queue[0]] = 0;
    for (size_t head = 0; head < queue.size(); ++head) {
        size_t i = queue[head];
        int32_t x = int32_t(i % g.w), y = int32_t(i / g.w);
        if (x == gx && y == gy) return dist[i];
        const int dx[4] = {0, 1, -1, 0}, dy[4] = {-1, 0, 0, 1};
        for (int k = 0; k < 4; ++k) {
            int32_t nx = x + dx[k], ny = y + dy[k];
            if (nx < 0 || ny < 0 || nx >= g.w || ny >= g.h || g.at(nx, ny) <= 0.0) continue;
            size_t j = size_t(ny) * g.w + nx;
            if (dist[j] >= 0) continue;
            dist[j] = dist[i] + 1;
            queue.push_back(j);
        }
    }
    return -1;
}
