// Entry point of the game.
#include <cstdio>

int main() {
  std::fprintf(stderr, "kvz: the application shell is not built yet; nothing to run.\n");
  return 0;
}
