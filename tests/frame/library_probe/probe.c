/* A small shared library of the project's own, loaded by name by the tests
   of library calls: plain C entries with known answers. */
int probe_add(int a, int b) { return a + b; }
double probe_half(double x) { return x / 2.0; }
const char* probe_name(void) { return "tarmino probe"; }
