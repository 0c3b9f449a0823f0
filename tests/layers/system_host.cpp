// The system knows no host: WAV files and key scripts are not its business.
#include "platform/host/audio_io.h"

int probe() { return 0; }
