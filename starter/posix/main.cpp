#include "Starter.h"

#include <cstdio>

namespace starter {

bool appendToFile(const std::string &path, const std::string &bytes)
{
    FILE *file = std::fopen(path.c_str(), "ab");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace starter

int main()
{
    try {
        return starter::run();
    } catch (...) {
        return 0;
    }
}
