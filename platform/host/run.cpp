#include "platform/host/run.h"

#include <cstdio>
#include <exception>

#include "app/main.h"
#include "platform/pc/machine.h"

namespace host {

int run_machine(Options& o, pc::Host& backend) {
  pc::Machine m(o.machine);
  pc::attach(&m);
  m.set_host(&backend);
  backend.start(m);
  int status = 0;
  try {
    app::main();
    // the system never returns from main; treat it as a normal end
    m.end(0);
  } catch (const pc::ProgramEnd& e) {
    status = e.status;
  }
  if (m.audio()) m.audio()->finish(m.now());
  if (o.machine.tx) o.machine.tx->close();
  if (status == 3 && o.keys.empty())
    std::fprintf(stderr,
                 "hellwave: the program waits for a key and there is no key script: give --keys, "
                 "or run it where a display is available\n");
  else if (status == 3)
    std::fprintf(stderr, "hellwave: the key script is used up while a key is awaited\n");
  if (status == 124)
    std::fprintf(stderr, "hellwave: stopped after %g seconds of machine time\n", o.machine.max_seconds);
  pc::attach(nullptr);
  return status;
}

}  // namespace host
