// Placeholder entry of TAV until start-up exists.
#include <cstdio>
int main() {
    std::fprintf(stderr, "TAV: the windows are not built yet\n");
    return 2;
}
