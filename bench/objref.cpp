// A plain reference reader of Wavefront OBJ models for the benchmark: line
// by line with std::getline, numbers with strtof and strtol, into arrays of
// vertices, normals, texture coordinates and face indices. Prints the time
// of the reading alone and the counts.
//   objref file.obj
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Always appends exactly n values. Where the line runs out of numbers, strtof converts nothing and
// leaves end at p, so each missing value becomes 0.0f.
void readFloats(const char *p, std::vector<float> &out, int n)
{
    char *end;
    for (int i = 0; i < n; i++) {
        out.push_back(std::strtof(p, &end));
        p = end;
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: objref file.obj\n");
        return 2;
    }
    // The clock starts before the file is opened, so the opening counts in the reading time.
    const auto start = std::chrono::steady_clock::now();
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "objref: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<float> v, vn, vt;
    // fence starts at 0 and gains fv.size() after each face. The corners of face i are therefore
    // fv[fence[i]] up to fv[fence[i+1]] - 1, and there are fence.size() - 1 faces.
    std::vector<int> fv, ft, fn, fence{0};
    std::string line;
    while (std::getline(in, line)) {
        const char *s = line.c_str();
        // Reading s[1] stays inside the string even on an empty line, because c_str ends in a null
        // character and the test of s[0] fails first.
        if (s[0] == 'v' && s[1] == ' ') {
            readFloats(s + 2, v, 3);
        } else if (s[0] == 'v' && s[1] == 'n') {
            readFloats(s + 3, vn, 3);
        } else if (s[0] == 'v' && s[1] == 't') {
            readFloats(s + 3, vt, 3);
        } else if (s[0] == 'f' && s[1] == ' ') {
            const char *p = s + 2;
            char *end;
            for (;;) {
                // The indices in the file are one-based, so each is stored minus one, and an
                // absent t or n stays 0 and is stored as -1. For example, "f 1//3" gives vertex 0,
                // texture -1 and normal 2.
                long a = std::strtol(p, &end, 10), t = 0, n = 0;
                // The corner loop ends at the end of the line or at the first text that is not a
                // number.
                if (end == p)
                    break;
                p = end;
                if (*p == '/') {
                    p++;
                    if (*p == '/') {
                        n = std::strtol(p + 1, &end, 10);
                        p = end;
                    } else {
                        t = std::strtol(p, &end, 10);
                        p = end;
                        if (*p == '/') {
                            n = std::strtol(p + 1, &end, 10);
                            p = end;
                        }
                    }
                }
                fv.push_back(int(a - 1));
                ft.push_back(int(t - 1));
                fn.push_back(int(n - 1));
            }
            fence.push_back(int(fv.size()));
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("read %.3f s: %zu vertices, %zu normals, %zu faces\n", seconds, v.size() / 3, vn.size() / 3,
                fence.size() - 1);
    return 0;
}
