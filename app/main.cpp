#include <cstdio>

int main() {
    std::puts("vellicor");
    return 0;
}
