// The system knows no window or sound system.
#include <SDL.h>

int probe() { return 0; }
