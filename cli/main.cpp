#include <cstdio>

int main() {
    std::fputs("usage: falbrin-cli inspect [--json] FILE...\n", stderr);
    return 2;
}
