// A shared library of ours standing in for an outside library: one function
// by name and one by ordinal (1), for the loader's test.
extern "C" {
__attribute__((visibility("default"))) int SharedAnswer() { return 42; }
__attribute__((visibility("default"))) int lumvik_ordinal_1(int value) { return value + 1; }
}
