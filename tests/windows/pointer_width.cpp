// Ends with the width of its pointers in bits (32 or 64): scripts/test.sh runs the i686 build of it
// first, to learn whether this machine runs 32-bit Windows programs at all.
int main() { return static_cast<int>(sizeof(void*) * 8); }
