// The key-script parser on any text: it accepts or names the bad item, and
// what it accepts is keys, waits and dump names a machine can act on.
#include <string>
#include <vector>

#include "platform/host/keyscript.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string script(reinterpret_cast<const char*>(data), size);
  host::Script parsed;
  std::string error;
  bool ok = host::parse_keyscript(script, parsed, error);
  if (!ok) {
    if (error.empty()) fuzzing::fail("a refused script has no message");
    return 0;
  }
  if (!error.empty()) fuzzing::fail("an accepted script has a message: " + error);
  if (script.find('\0') != std::string::npos) fuzzing::fail("a script with a NUL accepted");
  std::size_t keys = 0;
  for (auto& it : parsed.items) {
    switch (it.kind) {
      case host::ScriptItem::Key:
        // a NUL byte refuses the script, so no key has code 0
        if (it.code == 0) fuzzing::fail("a key of code 0");
        ++keys;
        break;
      case host::ScriptItem::Wait:
        // the longest pause a script may ask for is 1e7 s
        if (it.clocks() > 10000001ull * pc::kClockHz) fuzzing::fail("a wait of " + std::to_string(it.clocks()));
        break;
      case host::ScriptItem::Shot:
      case host::ScriptItem::Text:
        if (parsed.path_of(it).empty()) fuzzing::fail("a dump without a file name");
        break;
    }
  }
  if (keys > size) fuzzing::fail("more keys than characters");
  return 0;
}
