// A shared object that is no definition library: it lacks GetInterface.
extern "C" __attribute__((visibility("default"))) int GetInterfaceMissing() { return 0; }
