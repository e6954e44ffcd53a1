// A library loaded by path in the binding tests. Its functions carry no
// visibility mark: built as an outside library's stand-in, it exports them
// all the same.
extern "C" int cl_probe_answer() { return 42; }
extern "C" int probe_answer() { return 43; }
extern "C" {
short probe_data = -7;  // a data symbol: CFBundleGetDataPointerForName
}
