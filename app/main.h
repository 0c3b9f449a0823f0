// Program shell: start-up, the call-sign prompt, the main menu, beep.
#pragma once

namespace app {
// The system's entry, called by the machine's host at power-on. It ends
// only through exit.
void main();
}  // namespace app

// PC speaker at 500 Hz for 200 ms.
void beep();

extern char clearit;
