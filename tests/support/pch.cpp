// Compiles the tests' precompiled header once; every test binary reuses it.
