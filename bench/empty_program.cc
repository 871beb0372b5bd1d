// The least a program on the C++ runtime costs: built and linked as the door is (the shared
// runtime by default, the static one with OMV_STATIC_LIBS), it loads that runtime and ends at
// once. Its start against that of true is the runtime's fixed cost, which no C++ program of the
// kit can go below; the pack's figures add it to the floor program's time as the least any of
// them could reach.
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  // One call into the runtime, as every program of the kit makes many.
  const std::string name(argc > 0 ? argv[0] : "", argc > 0 ? std::strlen(argv[0]) : 0);
  return name.size() > 4096 ? 1 : 0;
}
